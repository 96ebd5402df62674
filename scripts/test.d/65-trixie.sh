#!/usr/bin/env bash
# The tree on Debian 13 (trixie) with its Scilab 2024.1, in a Debian root
# made with debootstrap and kept in /var/cache/pexu/trixie-root between runs
# (scripts/lib/debian_root.sh): the build with warnings as errors, the unit
# tests, the Scilab suite, the GUI suite, and the Linux ATOMS archive of
# build/dist (made by 60-packages) checked as 60-packages checks it here:
# its layout, the toolbox's builder without libpexu, and ATOMS.
#
# The root builds and runs a copy of the tree's sources, build/trixie/tree
# (debian_root_copy_tree), which keeps its build folders between runs.
# Needs root (debootstrap, chroot, mounts).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/debian_root.sh"
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/suites.sh"
cd "$PEXU_ROOT"

need_root 65-trixie
if [ "$(debian_codename)" = trixie ]; then
    echo "65-trixie: this machine runs Debian 13 itself, where the other suites ran"
    exit 0
fi
started=$SECONDS
read_ship_list
archive="$PEXU_ROOT/build/dist/$PEXU_ARCHIVE_LINUX"
if [ ! -f "$archive" ]; then
    say "no $(basename "$archive") yet"
    make_packages
fi

say "the trixie root (Scilab 2024.1 and the build tools)"
# What the suites run there ask for (scilab-doc: help() opens no page
# without it), installed once into the cached root.
debian_root_ensure trixie "${PEXU_BUILD_PACKAGES[@]}" "${PEXU_SCILAB_PACKAGES[@]}" scilab scilab-doc \
    xvfb xauth imagemagick procps
echo "root ready after $((SECONDS - started)) s"

say "the sources into build/trixie/tree"
tree="$PEXU_ROOT/build/trixie/tree"
debian_root_copy_tree "$tree"

debian_root_mount trixie "$PEXU_ROOT"
in_root() {
    debian_root_run trixie "$tree" PEXU_JOBS="$PEXU_JOBS" "$@"
}
in_root sh -c 'echo "Debian $(cat /etc/debian_version);" $(dpkg-query -W -f "\${Package} \${Version}; " \
    scilab-cli gcc cmake libbenchmark-dev libgtest-dev binutils)'

# step NAME COMMAND...: runs COMMAND in the root as one named check, with
# its time.
step() {
    local name="$1" step_started=$SECONDS status=0
    shift
    say "$name (Debian 13)"
    in_root "$@" || status=$?
    check "$name in Debian 13, Scilab 2024.1 ($((SECONDS - step_started)) s)" test "$status" -eq 0 || true
}
step "build (warnings are errors)" bash -c 'source scripts/lib/common.sh &&
    configure_and_build build/main -DPEXU_WERROR=ON >build/main.build.log 2>&1 ||
    { tail -60 build/main.build.log; exit 1; }'
step "unit tests" bash -c 'ctest --test-dir build/main --output-on-failure -j "$PEXU_JOBS" --timeout 600 \
    >build/main.ctest.log 2>&1 || { tail -60 build/main.ctest.log; exit 1; }; tail -3 build/main.ctest.log'
step "Scilab suite (30-scilab)" bash scripts/test.d/30-scilab.sh
# Scilab 2024.1's GUI itself crashes now and then under a virtual display
# (a segmentation fault after the demo diagrams ran, in 1 of 9 runs here):
# a GUI run that Scilab ended by a signal is run once more, and the check
# says so.
gui_run() { # gui_run LOG: the GUI suite in the root, its output also in LOG
    in_root PEXU_LINUX_ARCHIVE="$archive" bash scripts/test.d/50-gui.sh 2>&1 | tee "$1"
}
step_started=$SECONDS
say "GUI suite (50-gui) (Debian 13)"
gui_status=0
retried=""
gui_run "$PEXU_ROOT/build/trixie/gui.log" || gui_status=$?
crash="$(sed -n 's/^FAIL GUI run ends by itself (status \(13[49]\))$/\1/p' "$PEXU_ROOT/build/trixie/gui.log")"
if [ "$gui_status" -ne 0 ] && [ -n "$crash" ]; then
    say "Scilab ended by a signal (status $crash): the GUI suite once more"
    retried=", run twice: Scilab crashed (status $crash) in the first run"
    gui_status=0
    gui_run "$PEXU_ROOT/build/trixie/gui-again.log" || gui_status=$?
fi
check "GUI suite (50-gui) in Debian 13, Scilab 2024.1 ($((SECONDS - step_started)) s$retried)" \
    test "$gui_status" -eq 0 || true
step "the Linux ATOMS archive of build/dist with ATOMS (60-packages)" \
    env PEXU_LINUX_ARCHIVE_ONLY="$archive" bash scripts/test.d/60-packages.sh
echo "65-trixie took $((SECONDS - started)) s"
checks_summary
