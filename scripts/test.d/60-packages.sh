#!/usr/bin/env bash
# The packages as users install them: makes them with scripts/package.sh,
# then
#   - checks each ATOMS archive's layout;
#   - Linux archive: atomsInstall in scilab-cli with a fresh SCIHOME, no
#     PEXU_LIBRARY_DIR and ATOMS' defaults (loaded at every start); in a new
#     Scilab loadXcosLibs() and the loopback demo run from an empty folder
#     outside the source tree (same console lines and table as the demo run
#     from the tree); the PEXU_EP help example; ten sessions with the demo's
#     graphics each exit with 0; atomsRemove, done at the next start, which
#     leaves only the archive ATOMS keeps;
#   - the .deb installed with dpkg into a scratch root: pexu scan on the
#     simulated bus, a C program built with pkg-config and one built with
#     find_package(pexu), the installed toolbox linking the installed
#     libpexu, and dpkg -r leaving nothing;
#   - Windows archives under Wine: a host program loads the archive's
#     libpexu.dll from the toolbox folder, binds the archive's simulated
#     bus and runs the blocks; the archive's pexu.exe scan finds the
#     simulated device;
#   - the toolbox builder run where libpexu is absent: the help is still
#     built, and the start script names the missing libpexu in one line.
# With PEXU_LINUX_ARCHIVE_ONLY naming a Linux archive made elsewhere, only that
# archive's checks run (its layout, the builder without libpexu, ATOMS):
# 65-trixie runs them so under another Scilab release.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/toolbox.sh"
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/suites.sh"
cd "$PEXU_ROOT"

linux_only="${PEXU_LINUX_ARCHIVE_ONLY:-}"
need_packages scilab scilab-cli scilab-full-bin xvfb xauth dpkg-dev pkg-config gcc
if [ -z "$linux_only" ]; then
    need_i386_architecture
    need_packages wine wine32:i386 wine64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 sigrok-cli
    make_packages
fi
read_ship_list
version="$PEXU_VERSION"
dist="$PEXU_ROOT/build/dist"
linux_archive="${linux_only:-$dist/$PEXU_ARCHIVE_LINUX}"
win64_archive="$dist/$PEXU_ARCHIVE_WIN64"
win32_archive="$dist/$PEXU_ARCHIVE_WIN32"
[ -n "$linux_only" ] || deb="$(ls "$dist/${PEXU_DEB_NAME}_${version}"_*.deb)"

# Outside the source tree, so nothing can be found there by accident.
work="$(mktemp -d)"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine server (once there is a prefix) is stopped, its folder and this
# one removed however the suite ends (a watchdog does it when it is killed
# outright).
watch_suite "$work" "bash $(printf '%q' "$PEXU_ROOT/scripts/lib/wine_stop.sh")"
trap end_suite EXIT
trap 'exit 130' INT TERM

# What pexu scan prints on the simulated bus's built-in bus.
printf 'cs  device\n 1       1\n' >"$work/scan.expected"

# The parts, in this shell: each adds its checks.
parts="$(dirname "$0")/60-packages"
source "$parts/layout.sh"
source "$parts/atoms.sh"
if [ -z "$linux_only" ]; then
    source "$parts/deb.sh"
    source "$parts/wine.sh"
fi
checks_summary
