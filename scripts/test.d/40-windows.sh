#!/usr/bin/env bash
# Cross-builds libpexu.dll and its tests for 32-bit and 64-bit Windows with
# mingw-w64 and runs them under Wine, in a Wine prefix of its own in a
# temporary folder (no display needed).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$PEXU_ROOT"

need_i386_architecture
need_packages g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix \
    g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 \
    cmake make googletest libcli11-dev scilab-include

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Debian 13's Wine 10 crashes at its first start (segmentation fault) when
# TMPDIR names a folder of its own: Wine runs with the system's. Its
# server's folder there goes with the server (wine_stop.sh).
unset TMPDIR
unset DISPLAY WAYLAND_DISPLAY
# The Wine server is stopped, its folder and the prefix removed however the
# suite ends (a watchdog does it when the suite is killed outright).
watch_suite "$work" "bash $(printf '%q' "$PEXU_ROOT/scripts/lib/wine_stop.sh")"
trap end_suite EXIT
trap 'exit 130' INT TERM # through the EXIT trap

say "Wine prefix in $WINEPREFIX"
wine cmd /c exit # creates the prefix
wineserver -w    # lets that first server end, so the next one persists
# One persistent server, warmed up once: otherwise every test program waits
# seconds for Wine's background processes.
wineserver -p
wine cmd /c exit

passed=0
failed=0
summary=()
for arch in win32 win64; do
    say "$arch: build (warnings are errors)"
    configure_windows_build "$arch"
    cmake --build "build/$arch" -j "$PEXU_JOBS"
    say "$arch: tests under Wine"
    status=0
    run_tied ctest --test-dir "build/$arch" --output-on-failure -j "$PEXU_JOBS" --timeout 300 \
        | tee "$work/$arch.log" || status=$?
    # "100% tests passed, 0 tests failed out of 103"
    line="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$work/$arch.log" || true)"
    if [ -z "$line" ]; then
        echo "$arch: ctest gave no result line"
        failed=$((failed + 1))
        summary+=("$arch: no result")
        continue
    fi
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    arch_failed="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
    if [ "$status" -ne 0 ] && [ "$arch_failed" -eq 0 ]; then arch_failed=1; fi
    passed=$((passed + total - arch_failed))
    failed=$((failed + arch_failed))
    summary+=("$arch: $((total - arch_failed)) passed, $arch_failed failed")
done

for line in "${summary[@]}"; do echo "$line"; done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
