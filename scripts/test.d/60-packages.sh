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
cd "$PEXU_ROOT"

linux_only="${PEXU_LINUX_ARCHIVE_ONLY:-}"
need_packages scilab scilab-cli scilab-full-bin xvfb xauth dpkg-dev pkg-config gcc
if [ -z "$linux_only" ]; then
    need_i386_architecture
    need_packages wine wine32:i386 wine64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 sigrok-cli
    say "make the packages (scripts/package.sh)"
    bash scripts/package.sh
fi
version="$(sed -n 's/^Version: *//p' toolbox/DESCRIPTION)"
dist="$PEXU_ROOT/build/dist"
linux_archive="${linux_only:-$dist/pexu_$version.bin.x86_64.linux.tar.gz}"
win64_archive="$dist/pexu_$version.bin.x64.windows.zip"
win32_archive="$dist/pexu_$version.bin.x86.windows.scilab-6.1-to-2023.zip"
[ -n "$linux_only" ] || deb="$(ls "$dist"/libpexu_"$version"_*.deb)"

# Outside the source tree, so nothing can be found there by accident.
work="$(mktemp -d)"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The Wine server (once there is a prefix) is stopped and the folder removed
# however the suite ends (a watchdog does it when it is killed outright).
watch_suite "$work" '[ ! -d "$WINEPREFIX" ] || { wineserver -k; wineserver -w; }'
trap end_suite EXIT
trap 'exit 130' INT TERM

same_nonempty() { # same_nonempty A B: both files hold something, the same
    [ -s "$1" ] && [ -s "$2" ] && cmp -s "$1" "$2"
}
# What pexu scan prints on the simulated bus's built-in bus.
printf 'cs  device\n 1       1\n' >"$work/scan.expected"

# ---- Layout of the ATOMS archives ---------------------------------------------

# What every archive holds: the toolbox as ATOMS installs and loads it
# (DESCRIPTION and loader.sce at the top of one folder), its macros, the
# palette's saved blocks and loader, the help, the demos and the licence.
toolbox_entries=(DESCRIPTION LICENSE loader.sce unloader.sce etc/pexu.start etc/pexu.quit
    macros/lib macros/PEXU_DEV.bin macros/PEXU_EP.bin macros/loader_pal.sce
    images/h5/PEXU_DEV.sod images/h5/PEXU_EP.sod jar/scilab_en_US_help.jar
    demos/pexu_loopback.dem.sce demos/pexu.dem.gateway.sce sigrok/pexu/pd.py)
# archive | its lib folder | the files there | the file format of its binaries
layouts=(
    "$linux_archive|linux-x86_64|libpexu.so libpexu.so.0 libpexucall.so libpexusim.so libpexuport.so libpexurec.so pexu|elf64-x86-64"
    "$win64_archive|windows-x64|libpexu.dll libpexucall.dll libpexusim.dll libpexurec.dll pexu.exe README.txt|pei-x86-64"
    "$win32_archive|windows-x86|libpexu.dll libpexucall.dll libpexusim.dll libpexurec.dll pexu.exe README.txt|pei-i386"
)
[ -z "$linux_only" ] || layouts=("${layouts[0]}")
for layout in "${layouts[@]}"; do
    IFS='|' read -r archive platform files format <<<"$layout"
    name="$(basename "$archive")"
    listing="$work/$name.list"
    cmake -E tar tf "$archive" | sed 's|/$||' | sort >"$listing"
    missing=()
    for entry in "${toolbox_entries[@]}"; do
        grep -qxF "pexu/$entry" "$listing" || missing+=("$entry")
    done
    for file in $files; do
        grep -qxF "pexu/lib/$platform/$file" "$listing" || missing+=("lib/$platform/$file")
    done
    check "$name holds the toolbox and lib/$platform (missing: ${missing[*]:-none})" \
        test ${#missing[@]} -eq 0 || true
    others="$(grep -E '^pexu/lib/[^/]+$' "$listing" | grep -vxF "pexu/lib/$platform" || true)"
    check "$name has no other lib folder (${others:-none})" test -z "$others" || true
    outside="$(grep -vE '^pexu(/|$)' "$listing" || true)"
    check "$name holds one folder, pexu (${outside:-nothing else})" test -z "$outside" || true
    # The port-access DLL is the user's to fetch; the stand-ins carry host
    # and port DLL names and must never travel.
    foreign="$(grep -iE '/(inpout32|inpoutx64|LibScilab|scicos|scicos-cli)\.dll$' "$listing" || true)"
    check "$name ships no third-party or stand-in DLL (${foreign:-none})" test -z "$foreign" || true

    extracted="$work/layout-${platform}"
    mkdir -p "$extracted"
    (cd "$extracted" && cmake -E tar xf "$archive")
    case "$format" in
    elf*) objdump=objdump ;;
    pei-x86-64) objdump=x86_64-w64-mingw32-objdump ;;
    pei-i386) objdump=i686-w64-mingw32-objdump ;;
    esac
    for file in $files; do
        [ "$file" = README.txt ] && continue
        found="$("$objdump" -f "$extracted/pexu/lib/$platform/$file" 2>/dev/null |
            sed -n 's/.*file format //p')"
        check "$name: lib/$platform/$file is $format ($found)" test "$found" = "$format" || true
    done
done
# The Linux archive's tool runs from its folder, with the libpexu beside it.
linux_lib="$work/layout-linux-x86_64/pexu/lib/linux-x86_64"
(cd "$work" && PEXU_PORT_LIBRARY="$linux_lib/libpexusim.so" "$linux_lib/pexu" scan >"$work/linux_scan.out" 2>&1) || true
check "the Linux archive's pexu scan finds the simulated device" \
    same_nonempty "$work/scan.expected" "$work/linux_scan.out" || cat "$work/linux_scan.out"
# The 32-bit archive says for which Scilab releases it is.
[ -n "$linux_only" ] || check "the 32-bit Windows archive's README says 32-bit Scilab ends with 2023.x" \
    grep -q "32-bit Windows Scilab ends with 2023.x" "$work/layout-windows-x86/pexu/lib/windows-x86/README.txt" || true

# ---- Every ELF file of every package: run paths and symbol versions ------------

# The Linux archive, the .deb and a `cmake --install` tree: each run path
# entry relative to $ORIGIN, no C++ runtime of the system's
# (tests/check_shipped_elf.sh says what is checked). The archive's files,
# built in the Debian 11 root, also need no glibc newer than 2.31; the
# .deb is made for this machine.
say "ELF files of the Linux packages"
elf_files() { # elf_files DIR: the regular files under DIR that are ELF files
    find "$1" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' sh {} \; -print | sort
}
shipped_elf_checks=("Linux archive|$work/layout-linux-x86_64|--glibc-max 2.31")
# The .deb and the installed tree come from build/package, made here.
if [ -n "${deb:-}" ]; then
    deb_files="$work/deb-files"
    installed_tree="$work/installed-tree"
    dpkg-deb -x "$deb" "$deb_files"
    cmake --install build/package --prefix "$installed_tree" >"$work/installed-tree.log" 2>&1 ||
        cat "$work/installed-tree.log"
    shipped_elf_checks+=(".deb|$deb_files|" "cmake --install|$installed_tree|")
fi
for shipped in "${shipped_elf_checks[@]}"; do
    IFS='|' read -r package tree options <<<"$shipped"
    files="$(elf_files "$tree")"
    check "$package holds ELF files ($(echo "$files" | grep -c . || true))" test -n "$files" || true
    for file in $files; do
        faults=0
        # shellcheck disable=SC2086 # the options are words
        sh tests/check_shipped_elf.sh $options "$file" >"$work/elf.out" 2>&1 || faults=$?
        check "$package: ${file#"$tree"/} has \$ORIGIN run paths and no newer symbol versions" \
            test "$faults" -eq 0 || cat "$work/elf.out"
    done
done

# ---- The toolbox's builder where libpexu is absent -------------------------------

# The help needs Scilab's Java side (scilab-adv-cli, on a virtual display).
# From Scilab 2024.1 tbx_build_help first runs etc/pexu.start in a child
# Scilab; the second step here does the same in one Scilab: the start script
# must name the missing libpexu and let the help build go on.
say "toolbox builder without libpexu (scilab-adv-cli under xvfb-run)"
helpcheck="$work/helpcheck"
mkdir -p "$helpcheck/empty" "$helpcheck/home"
cp -r toolbox "$helpcheck/pexu"
rm -rf "$helpcheck/pexu/jar" "$helpcheck/pexu/lib"
jar="$helpcheck/pexu/jar/scilab_en_US_help.jar"
help_status=0
# The copy lies outside the tree: the macro build finds libpexu's table of
# setting ranges by name.
(cd "$helpcheck" && HOME="$helpcheck/home" PEXU_LIBRARY_DIR="$helpcheck/empty" \
    PEXU_SETTING_RANGES_HEADER="$PEXU_ROOT/src/pexu_setting_ranges.h" timeout -k 5 180 \
    xvfb-run -a scilab-adv-cli -nb -quit -e "
    exec('$helpcheck/pexu/builder.sce', -1);
    mprintf('== help jar after builder: %s\n', string(isfile('$jar')));
    deletefile('$jar');
    exec('$helpcheck/pexu/etc/pexu.start', -1);
    tbx_build_help('pexu', '$helpcheck/pexu/help/en_US');
    mprintf('== help jar after start script: %s\n', string(isfile('$jar')));
    exit(0);" >"$helpcheck/log" 2>&1) || help_status=$?
check "builder and start script run without libpexu (status $help_status)" test "$help_status" -eq 0 ||
    grep -v '^Picked up' "$helpcheck/log" | tail -20
check "the builder builds the help jar without libpexu" grep -qx '== help jar after builder: T' "$helpcheck/log" || true
check "the help builds after the start script ran without libpexu" \
    grep -qx '== help jar after start script: T' "$helpcheck/log" || true
# From 2024.1 the help builder's child Scilabs start the toolbox too, each
# printing its own lines: one line per start.
missing_lines="$(grep -c "$helpcheck/empty/libpexu.so not found" "$helpcheck/log" || true)"
starts="$(grep -c "^Start pexu toolbox" "$helpcheck/log" || true)"
check "the start script names the missing libpexu in one line at each start ($missing_lines lines, $starts starts)" \
    test "$missing_lines" -eq "$starts" -a "$starts" -ge 1 || true
check "the start script still loads macros, help and demos" \
    sh -c "grep -q 'Load macros' '$helpcheck/log' && grep -q 'Load help' '$helpcheck/log' && grep -q 'Load demos' '$helpcheck/log'" || true

# ---- Linux archive in Scilab: atomsInstall, atomsLoad, demo, atomsRemove ------

say "Linux archive with ATOMS in scilab-cli (fresh SCIHOME)"
# The demo from the source tree: the reference for console lines and table.
reference="$work/reference"
mkdir -p "$reference"
toolbox_build "$work/builder.log"
reference_libraries="$PEXU_ROOT/build/package/bin"
[ -z "$linux_only" ] || reference_libraries="$(toolbox_library_dir 60-packages)"
(cd "$reference" && unset PEXU_PORT_LIBRARY PEXU_SIM_CONFIG && export PEXU_LIBRARY_DIR="$reference_libraries" &&
    toolbox_run_scripts "$PEXU_ROOT/toolbox/demos/pexu_loopback.dem.sce" >"$reference/stdout.txt" 2>&1) ||
    { cat "$reference/stdout.txt"; exit 1; }

# A fresh HOME gives Scilab a fresh SCIHOME; the run folder is empty.
atoms_home="$work/home"
run="$work/run"
mkdir -p "$atoms_home" "$run"
# atoms_scilab [SCILAB] SCRIPT: a new Scilab (scilab-cli, or the command
# given) in the run folder, nothing of ours set.
atoms_scilab() {
    local scilab=(scilab-cli)
    if [ $# -gt 1 ]; then
        read -r -a scilab <<<"$1"
        shift
    fi
    (cd "$run" && env -u PEXU_LIBRARY_DIR -u PEXU_PORT_LIBRARY -u PEXU_SIM_CONFIG HOME="$atoms_home" \
        timeout -k 5 120 "${scilab[@]}" -nb -quit -e "try
            $1
        catch
            mprintf('host script failed: %s\n', lasterror());
            exit(1);
        end
        exit(0);" 2>&1)
}
# Installed as the README says, with ATOMS' defaults: loaded at every start
# from now on. No repository is reachable offline.
install_status=0
atoms_scilab "
    mprintf('== SCIHOME %s\n', SCIHOME);
    atomsSetConfig('offLine', 'True');
    installed = atomsInstall('$linux_archive', 'user');
    mprintf('== installed %s %s in %s\n', installed(1), installed(2), atomsGetInstalledPath('pexu'));
    mprintf('== loaded at start %s\n', string(or(atomsAutoloadList()(:, 1) == 'pexu')));
" >"$work/install.log" || install_status=$?
check "atomsInstall (status $install_status)" test "$install_status" -eq 0 || tail -30 "$work/install.log"
scihome="$(sed -n 's/^== SCIHOME //p' "$work/install.log")"
check "SCIHOME is inside the fresh HOME ($scihome)" test -n "$scihome" -a "${scihome#"$atoms_home"/}" != "$scihome" || true
check "installed as pexu $version" grep -q "^== installed pexu $version in " "$work/install.log" || true
check "installed to load at every start" grep -qx '== loaded at start T' "$work/install.log" || true

# A new Scilab loads the toolbox while it starts, then protects what is
# defined: Scicos's own set-up (which xcos() and user scripts run) must
# still work, and then the installed demo.
atoms_status=0
atoms_scilab "
    mprintf('== loaded at start %s, defined %s\n', string(atomsIsLoaded('pexu')), string(isdef('pexulib')));
    loadXcosLibs(); loadScicos();
    mprintf('== Scicos block libraries loaded: %s\n', string(isdef('Sourceslib')));
    pexu_internalslib = lib(atomsGetLoadedPath('pexu') + '/macros/internals');
    mprintf('== libpexu from %s\n', pexu_library_dir());
    exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);
" >"$work/atoms.log" || atoms_status=$?
check "a new Scilab: loadXcosLibs(), loadScicos() and the installed demo run (status $atoms_status)" \
    test "$atoms_status" -eq 0 || tail -30 "$work/atoms.log"
check "the toolbox was loaded at start" grep -qx '== loaded at start T, defined T' "$work/atoms.log" || true
check "loadXcosLibs() after the start loads Scicos's blocks" \
    grep -qx '== Scicos block libraries loaded: T' "$work/atoms.log" || true
library_dir="$(sed -n 's/^== libpexu from //p' "$work/atoms.log")"
check "libpexu linked from the installed toolbox ($library_dir)" \
    test -n "$library_dir" -a "$library_dir" = "$scihome/atoms/pexu/$version/lib/linux-x86_64" || true

# demo_lines LOG: libpexu's console lines, the table and its verdict.
demo_lines() {
    grep -E '^(PEXU-IO-| {14}[^ ]| +step +time| +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+$|Every received)' "$1" || true
}
demo_lines "$reference/stdout.txt" >"$work/reference.lines"
demo_lines "$work/atoms.log" >"$work/atoms.lines"
check "the installed demo prints the console lines and table of the demo ($(wc -l <"$work/atoms.lines") lines)" \
    same_nonempty "$work/reference.lines" "$work/atoms.lines" ||
    diff "$work/reference.lines" "$work/atoms.lines" || true
check "the table has 20 steps" test "$(grep -cE '^ +[0-9]+ +[0-9.]+ ' "$work/atoms.lines")" -eq 20 || true
# The demo's outputs go to its own folder in Scilab's TMPDIR, never into the
# folder Scilab runs in.
check "the demo wrote its table into its own folder" \
    grep -qE '^Table written to .*/pexu_demo/pexu_loopback\.csv$' "$work/atoms.log" || true
check "the demo left the run folder empty ($(ls -A "$run" | tr '\n' ' '))" test -z "$(ls -A "$run")" || true

# The PEXU_EP help page's example, as a user pastes it into a new Scilab.
example="$(sed -n '/<programlisting role="example"><!\[CDATA\[/,/\]\]>/p' toolbox/help/en_US/PEXU_EP.xml |
    sed '1d;$d')"
example_status=0
atoms_scilab "
    $example
    mprintf('== counter %s\n', strcat(string(counter.values'), ' '));
" >"$work/example.log" || example_status=$?
check "the PEXU_EP help example runs in a new Scilab (status $example_status)" test "$example_status" -eq 0 ||
    tail -20 "$work/example.log"
check "the help example reads the counter 0 to 4" grep -qx '== counter 0 1 2 3 4' "$work/example.log" || true

# Sessions that ran the installed demo with its scope and plot must end by
# themselves, every time (an exit fault of Scilab 6.1.1 showed only in some
# runs: docs/scilab-toolbox.md). With graphics: Scilab with Java on a
# virtual display, whose Mesa needs MESA_GL_VERSION_OVERRIDE to draw.
exits=()
for session in 1 2 3 4 5 6 7 8 9 10; do
    status=0
    MESA_GL_VERSION_OVERRIDE=3.0 atoms_scilab "xvfb-run -a scilab-adv-cli" "
        exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);
    " >"$work/exit$session.log" || status=$?
    grep -q '^Plot written to ' "$work/exit$session.log" || status="$status(no plot)"
    exits+=("$status")
done
check "10 sessions with the demo's scope and plot each exit with 0 (${exits[*]})" \
    test "${exits[*]}" = "0 0 0 0 0 0 0 0 0 0" || tail -20 "$work/exit1.log"
# Without the override the display cannot draw: the demo says so, runs
# without graphics and the session ends.
status=0
(unset MESA_GL_VERSION_OVERRIDE && atoms_scilab "xvfb-run -a scilab-adv-cli" "
    exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);") \
    >"$work/nogl.log" || status=$?
# Debian 13's Mesa draws without the override: there is no such case there.
if [ "$status" -eq 0 ] && grep -q '^Plot written to ' "$work/nogl.log"; then
    echo "skip: this display draws without MESA_GL_VERSION_OVERRIDE, so there is no display that cannot draw"
else
    check "where the display cannot draw, the demo says so and the session ends (status $status)" \
        sh -c "test '$status' -eq 0 && grep -q 'no OpenGL compatibility profile' '$work/nogl.log'" ||
        tail -20 "$work/nogl.log"
fi

# Removed in a session that loaded it at start, ATOMS removes it at the
# next start and keeps the archive it installed from in atoms/archives.
remove_status=0
atoms_scilab "
    atomsSetConfig('offLine', 'True');
    atomsRemove('pexu', 'user', %T);
" >"$work/remove.log" || remove_status=$?
check "atomsRemove of the loaded toolbox defers to the next start (status $remove_status)" \
    grep -q 'It will be removed at next Scilab start' "$work/remove.log" || tail -20 "$work/remove.log"
atoms_scilab "mprintf('== installed now %s\n', string(atomsIsInstalled('pexu')));" >"$work/removed.log" || true
check "the next start removes it" grep -qx '== installed now F' "$work/removed.log" || tail -20 "$work/removed.log"
# Nothing named pexu, and no file that mentions it, in SCIHOME but that
# archive.
kept="$scihome/atoms/archives/$(basename "$linux_archive")"
check "ATOMS keeps the archive in atoms/archives" test -f "$kept" || true
left="$( (find "$scihome" -iname '*pexu*'; grep -rlis pexu "$scihome" --exclude=history || true) |
    { grep -vxF "$kept" || true; } | sort -u)"
check "nothing else of pexu is left in SCIHOME (${left:-nothing})" test -z "$left" || true

if [ -n "$linux_only" ]; then
    checks_summary
    exit
fi

# ---- The Debian package, in a scratch root --------------------------------------

say "the .deb in a scratch root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The root holds no other package: dependencies are this machine's.
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends "$@"; }
dpkg_status=0
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || dpkg_status=$?
check "dpkg -i $(basename "$deb") (status $dpkg_status)" test "$dpkg_status" -eq 0 || cat "$work/dpkg.log"
libdir="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for file in usr/bin/pexu usr/include/pexu.h "${libdir#"$root"/}/libpexu.so.0" \
    "${libdir#"$root"/}/libpexucall.so" "${libdir#"$root"/}/libpexusim.so" "${libdir#"$root"/}/libpexuport.so" "${libdir#"$root"/}/libpexurec.so" \
    "${libdir#"$root"/}/pkgconfig/pexu.pc" "${libdir#"$root"/}/cmake/pexu/pexuConfig.cmake" \
    usr/share/pexu/toolbox/loader.sce usr/share/doc/libpexu/copyright usr/share/libsigrokdecode/decoders/pexu/pd.py; do
    check "installed /$file" test -e "$root/$file" || true
done
check "sigrok-cli lists the installed decoder" sh -c \
    "SIGROKDECODE_DIR='$root/usr/share/libsigrokdecode/decoders' sigrok-cli -L | grep -q '^ *pexu  *libpexu nibble bus'" || true
check "copyright names BSD-3-Clause" grep -qx "License: BSD-3-Clause" "$root/usr/share/doc/libpexu/copyright" || true
check "libpexu's SONAME is libpexu.so.0" \
    sh -c "objdump -p '$libdir/libpexu.so.0' | grep -qE 'SONAME +libpexu\.so\.0$'" || true

sim="$libdir/libpexusim.so"
# The installed pexu finds the installed libpexu through its run path.
resolved="$(ldd "$root/usr/bin/pexu" | sed -n 's/.*libpexu\.so\.0 => \([^ ]*\).*/\1/p')"
check "pexu resolves the installed libpexu ($resolved)" \
    test -n "$resolved" -a "$(readlink -f "$resolved")" = "$(readlink -f "$libdir/libpexu.so.0")" || true
(cd "$run" && PEXU_PORT_LIBRARY="$sim" "$root/usr/bin/pexu" scan >"$work/scan.out" 2>&1) || true
check "pexu scan on the simulated bus lists device 1" same_nonempty "$work/scan.expected" "$work/scan.out" ||
    cat "$work/scan.out"
# The installed recorder, beside the installed libpexu, wrapping the simulator.
(cd "$run" && PEXU_PORT_LIBRARY="$sim" "$root/usr/bin/pexu" --record scan.vcd scan >"$work/record.out" 2>&1) || true
check "pexu --record scan records through the installed recorder" \
    sh -c "grep -q 'recording of the port library $sim' '$run/scan.vcd' && cmp -s '$work/scan.out' '$work/record.out'" ||
    cat "$work/record.out"

# Where no port can be reached, doctor names the simulated bus by the path a
# user can copy, not as the run path found it (/usr/bin/../lib/...).
(cd "$run" && env -u PEXU_PORT_LIBRARY PEXU_PARPORT_DEVICE=/nonexistent "$root/usr/bin/pexu" doctor \
    >"$work/doctor.out" 2>&1) || true
check "pexu doctor names the simulated bus by its canonical path" \
    grep -qxF "  PEXU_PORT_LIBRARY=$(readlink -f "$sim")" "$work/doctor.out" || cat "$work/doctor.out"

echo "endpoint 3 reads 4660" >"$work/client.expected"
client_source="$PEXU_ROOT/tests/packages/loopback_client.c"
pc_status=0
PKG_CONFIG_PATH="$libdir/pkgconfig" sh -c \
    "cc -o '$work/client_pc' '$client_source' \$(pkg-config --cflags --libs pexu)" >"$work/pc.log" 2>&1 ||
    pc_status=$?
check "a C program builds with pkg-config --cflags --libs pexu" test "$pc_status" -eq 0 || cat "$work/pc.log"
check "pexu.pc names the licence" grep -qx "License: BSD-3-Clause" "$libdir/pkgconfig/pexu.pc" || true
if [ "$pc_status" -eq 0 ]; then
    (PEXU_PORT_LIBRARY="$sim" LD_LIBRARY_PATH="$libdir" "$work/client_pc" >"$work/client_pc.out" 2>&1) || true
    check "the pkg-config program's transactions loop back" \
        same_nonempty "$work/client.expected" "$work/client_pc.out" || cat "$work/client_pc.out"
fi

consumer="$work/consumer"
cmake_status=0
{ cmake -S "$PEXU_ROOT/tests/packages/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$root/usr" &&
    cmake --build "$consumer"; } >"$work/consumer.log" 2>&1 || cmake_status=$?
check "a C program builds with find_package(pexu) and pexu::pexu" test "$cmake_status" -eq 0 ||
    cat "$work/consumer.log"
check "the CMake package names the licence" grep -q "pexu $version, licence BSD-3-Clause" "$work/consumer.log" || true
if [ "$cmake_status" -eq 0 ]; then
    (PEXU_PORT_LIBRARY="$sim" LD_LIBRARY_PATH="$libdir" "$consumer/loopback_client" >"$work/client_cmake.out" 2>&1) || true
    check "the find_package program's transactions loop back" \
        same_nonempty "$work/client.expected" "$work/client_cmake.out" || cat "$work/client_cmake.out"
fi

# The installed toolbox links the installed libpexu through its lib/ link.
(cd "$run" && env -u PEXU_LIBRARY_DIR scilab-cli -nb -quit \
    -e "exec('$root/usr/share/pexu/toolbox/loader.sce', -1); mprintf('== linked %s\n', string(c_link('pexu_dev_fnc'))); exit(0);" \
    >"$work/deb_toolbox.log" 2>&1) || true
check "the installed toolbox links the installed libpexu" \
    sh -c "grep -qF '$root/usr/share/pexu/toolbox/lib/linux-x86_64/libpexu.so' '$work/deb_toolbox.log' &&
           grep -qx '== linked T' '$work/deb_toolbox.log'" || tail -10 "$work/deb_toolbox.log"

dpkg_root -r libpexu >"$work/dpkg-r.log" 2>&1 || cat "$work/dpkg-r.log"
remaining="$(find "$root/usr" -mindepth 1 \( -type f -o -type l \) 2>/dev/null | head -5 || true)"
check "dpkg -r leaves no file (${remaining:-none})" test -z "$remaining" || true

# ---- Windows archives under Wine ------------------------------------------------

say "Windows archives under Wine"
wine cmd /c exit # creates the prefix
wineserver -w
wineserver -p # one persistent server for every program below
wine cmd /c exit

# The Windows suite's host program, which plays Scilab for a short
# simulation and prints its own lines between the blocks' (see its expected
# lines), with the stand-in of the command-line Scilab's scicos-cli.dll,
# the module the blocks take their allocator from.
windows_tests="$PEXU_ROOT/tests/windows"
for layout in "win64|$win64_archive|windows-x64" "win32|$win32_archive|windows-x86"; do
    IFS='|' read -r arch archive platform <<<"$layout"
    cmake --build "build/$arch" -j "$PEXU_JOBS" --target pexu_host_program >"$work/$arch.host.log" 2>&1 ||
        { cat "$work/$arch.host.log"; exit 1; }
    installed="$work/$arch/toolbox"
    mkdir -p "$installed"
    (cd "$installed" && cmake -E tar xf "$archive")
    lib="$installed/pexu/lib/$platform"

    # The host program in a folder of its own with the allocator stand-in
    # and no libpexu.dll: Windows finds the archive's through PATH.
    host_run="$work/$arch/host"
    mkdir -p "$host_run"
    cp "build/$arch/bin/pexu_host_program.exe" "build/$arch/standins/allocator/scicos-cli.dll" "$host_run/"
    sed 's/$/\r/' "$windows_tests/host_scicos_cli.txt" >"$work/$arch.console.expected"
    (cd "$host_run" && WINEPATH="$(winepath -w "$lib")" PEXU_PORT_LIBRARY="$(winepath -w "$lib/libpexusim.dll")" \
        timeout 60 wine pexu_host_program.exe scicos-cli.dll >"$work/$arch.console.out" 2>"$work/$arch.console.err") || true
    check "$arch: a host program runs the blocks through the archive's libpexu.dll and simulated bus" \
        same_nonempty "$work/$arch.console.expected" "$work/$arch.console.out" ||
        diff "$work/$arch.console.expected" "$work/$arch.console.out" || true
    # Without the toolbox folder on PATH there is no libpexu.dll to load:
    # the run above used the archive's.
    without=0
    (cd "$host_run" && timeout 60 wine pexu_host_program.exe scicos-cli.dll >"$work/$arch.without.out" 2>&1) ||
        without=$?
    check "$arch: without the toolbox folder the host program finds no libpexu.dll (status $without)" \
        sh -c "test '$without' -ne 0 && grep -q 'libpexu.dll does not load' '$work/$arch.without.out'" || true

    scan_run="$work/$arch/scan"
    mkdir -p "$scan_run"
    sed 's/$/\r/' "$work/scan.expected" >"$work/$arch.scan.expected"
    (cd "$scan_run" && PEXU_PORT_LIBRARY=libpexusim.dll timeout 60 wine "$lib/pexu.exe" scan \
        >"$work/$arch.scan.out" 2>&1) || true
    check "$arch: the archive's pexu.exe scan finds the simulated device" \
        same_nonempty "$work/$arch.scan.expected" "$work/$arch.scan.out" || cat "$work/$arch.scan.out"
done

checks_summary
