#!/usr/bin/env bash
# The Linux ATOMS archive, whose binaries scripts/package.sh builds in a
# Debian 11 root, in the Scilab releases users have: 6.1.0 in a Debian 11
# root (glibc 2.31, the oldest the archive is for), 6.1.1 on this machine
# (Debian 12) and 2024.1 in a Debian 13 root. In each, as a user: a fresh
# SCIHOME, nothing of ours set, an empty run folder; atomsInstall and
# atomsLoad, pexu_check() on the simulated bus (libpexucall, libpexu and
# libpexusim loaded by that Scilab), and the loopback demo, whose console
# lines and table must be the same in every release; and the archive's pexu
# scan on that system. The roots are cached in /var/cache/pexu
# (scripts/lib/debian_root.sh). PEXU_LINUX_ARCHIVE names another archive to
# try instead of build/dist's. Needs root (debootstrap, chroot, mounts).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/debian_root.sh"
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/suites.sh"
cd "$PEXU_ROOT"

need_root 62-archive-releases
# The releases are compared against this machine's Scilab 6.1.1, and the
# archive's macros and help are built by the Scilab that makes it. Run on
# Debian 13, the 6.1.0 demo stopped with "Unknown code 40" (cause not yet
# found). So the check belongs on Debian 12, where the archives are made.
codename="$(debian_codename)"
if [ "$codename" != bookworm ]; then
    say "62-archive-releases skipped: it runs on Debian 12 (bookworm), where the archives are made; this machine is ${codename:-unknown}"
    exit 0
fi
started=$SECONDS
read_ship_list
version="$PEXU_VERSION"
archive="${PEXU_LINUX_ARCHIVE:-$PEXU_ROOT/build/dist/$PEXU_ARCHIVE_LINUX}"
if [ ! -f "$archive" ] && [ -z "${PEXU_LINUX_ARCHIVE:-}" ]; then
    say "no $(basename "$archive") yet"
    make_packages
fi

need_packages scilab-cli scilab-full-bin
# Debian 13's scilab-cli starts through a launcher that runs
# dpkg-architecture (dpkg-dev).
say "the Debian 11 and Debian 13 roots with their Scilab"
debian_root_ensure bullseye scilab-cli scilab-full-bin
debian_root_ensure trixie scilab-cli scilab-full-bin dpkg-dev
echo "roots ready after $((SECONDS - started)) s"

# Under /tmp, which every root shares with this machine.
work="$(mktemp -d)"
cleanup() {
    debian_root_release
    remove_tree "$work"
}
trap cleanup EXIT
debian_root_mount bullseye
debian_root_mount trixie
cp "$archive" "$work/"
archive="$work/$(basename "$archive")"
mkdir -p "$work/extracted"
tar -xzf "$archive" -C "$work/extracted"
lib="$work/extracted/pexu/lib/linux-x86_64"
printf 'cs  device\n 1       1\n' >"$work/scan.expected"

# on_system SYSTEM DIR COMMAND...: runs COMMAND in DIR, on this machine
# (host) or in the Debian root SYSTEM, with a clean environment.
on_system() {
    local system="$1" dir="$2"
    shift 2
    if [ "$system" = host ]; then
        (cd "$dir" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@")
    else
        debian_root_run "$system" "$dir" "$@"
    fi
}

# release | system | Debian release
releases=("6.1.1|host|Debian 12" "6.1.0|bullseye|Debian 11" "2024.1.0|trixie|Debian 13")
for entry in "${releases[@]}"; do
    IFS='|' read -r release system debian <<<"$entry"
    say "Scilab $release ($debian)"
    home="$work/home-$release"
    run="$work/run-$release"
    log="$work/atoms-$release.log"
    mkdir -p "$home" "$run"
    status=0
    on_system "$system" "$run" HOME="$home" SCI_DISABLE_EXCEPTION_CATCHING=1 timeout -k 5 300 \
        scilab-cli -nb -quit -e "try
            release = getversion('scilab');
            mprintf('== Scilab %s\n', strcat(string(release(1:3)), '.'));
            atomsSetConfig('offLine', 'True');
            atomsSetConfig('autoloadAddAfterInstall', 'False');
            installed = atomsInstall('$archive', 'user');
            mprintf('== installed %s %s\n', installed(1), installed(2));
            atomsLoad('pexu');
            pexu_internalslib = lib(atomsGetLoadedPath('pexu') + '/macros/internals');
            mprintf('== libpexu from %s\n', pexu_library_dir());
            pexu_use_simulated_bus();
            mprintf('== pexu_check says %s\n', string(pexu_check()));
            pexu_use_port_library();
            exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);
        catch
            mprintf('host script failed: %s\n', lasterror());
            exit(1);
        end
        exit(0);" >"$log" 2>&1 || status=$?
    found="$(sed -n 's/^== Scilab //p' "$log")"
    check "Scilab $release: atomsInstall, atomsLoad, pexu_check and the demo run (status $status, Scilab ${found:-?})" \
        test "$status" -eq 0 -a "$found" = "$release" || tail -30 "$log"
    check "Scilab $release: installed as pexu $version" grep -q "^== installed pexu $version" "$log" || true
    library_dir="$(sed -n 's/^== libpexu from //p' "$log")"
    check "Scilab $release: libpexu linked from the installed toolbox ($library_dir)" \
        test -n "$library_dir" -a "${library_dir#"$home"/}" != "$library_dir" || true
    check "Scilab $release: pexu_check() binds the archive's simulated bus" \
        grep -qx '== pexu_check says T' "$log" || true

    # Paths differ by release only in the fresh HOME.
    demo_lines "$log" | sed "s|$home|HOME|g" >"$work/demo-$release.lines"
    check "Scilab $release: the demo's table has 20 steps and its verdict" \
        sh -c "test \"\$(grep -cE '^ +[0-9]+ +[0-9.]+ ' '$work/demo-$release.lines')\" -eq 20 &&
               grep -q '^Every received' '$work/demo-$release.lines'" || true
    if [ "$release" != 6.1.1 ]; then
        check "Scilab $release: the demo prints what it prints in 6.1.1 ($(wc -l <"$work/demo-$release.lines") lines)" \
            cmp -s "$work/demo-6.1.1.lines" "$work/demo-$release.lines" ||
            diff "$work/demo-6.1.1.lines" "$work/demo-$release.lines" || true
    fi
    check "Scilab $release: the run folder stays empty" test -z "$(ls -A "$run")" || true

    (on_system "$system" "$run" PEXU_PORT_LIBRARY="$lib/libpexusim.so" "$lib/pexu" scan) \
        >"$work/scan-$release.out" 2>&1 || true
    check "$debian: the archive's pexu scan finds the simulated device" \
        cmp -s "$work/scan.expected" "$work/scan-$release.out" || cat "$work/scan-$release.out"
done

echo "62-archive-releases took $((SECONDS - started)) s"
checks_summary
