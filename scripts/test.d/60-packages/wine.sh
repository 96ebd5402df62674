# 60-packages: the Windows archives under Wine (sourced by 60-packages.sh,
# in its shell).

# ---- Windows archives under Wine ------------------------------------------------

say "Windows archives under Wine"
# Debian 13's Wine 10 crashes when TMPDIR names a folder of its own: Wine
# runs with the system's (wine_stop.sh removes its server's folder there).
unset TMPDIR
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

