#!/usr/bin/env bash
# Benchmark of the pacing of a diagram in the real host: a device block and
# 8 endpoint blocks on the simulated bus at 100 Hz, 1 kHz and 10 kHz, paced
# by Scicos's own real-time scaling and by a PEXU_RT block, alternating,
# 3 runs of each per rate, measured by an independent time-stamping block
# (toolbox/tests/benchmark/pexu_realtime_bank.sce says what each figure
# is). Prints one table, both pacers side by side. Uses the libpexu and
# libpexusim of build/main (or of the folder PEXU_LIBRARY_DIR names): build
# them first (scripts/demo.sh or scripts/test.sh). PEXU_BENCH_RUNS,
# PEXU_BENCH_RATES ("[100 1000 10000]") and PEXU_BENCH_STEPS ("[1000 3000
# 3000]", periods per run) change the runs; PEXU_BENCH_PRIORITY=50 adds
# PEXU_RT at SCHED_FIFO 50 as a third pacer, where the process may have it.
#
#   bash scripts/bench-realtime.sh          the diagrams in scilab-cli, then the pacer alone
#   bash scripts/bench-realtime.sh --wine   also the pacer of libpexu.dll (build/win32, build/win64)
#                                           under Wine: a function check, Wine is not Windows
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/toolbox.sh"
cd "$PEXU_ROOT"

wine_check=0
[ "${1:-}" = "--wine" ] && wine_check=1

need_packages gcc "${PEXU_SCILAB_PACKAGES[@]}" scilab-include

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

say "toolbox/tests/benchmark/pexu_realtime_bank.sce in scilab-cli ($(scilab-cli -version 2>/dev/null | head -1 || true)), with the benchmark's time-stamping block"
toolbox_bench "$work" toolbox/tests/benchmark/pexu_stamp_block.c PEXU_BENCH_STAMP_LIBRARY \
    "$PEXU_ROOT/toolbox/tests/benchmark/pexu_realtime_bank.sce"
errors=$(grep -c '^PEXU-IO-Error' "$work/bench.log" || true)
grep '^PEXU-RT: ' "$work/bench.log" | sed 's/^/  /' | head -40
grep '^run [0-9]' "$work/bench.log" | sed 's/^/  /'
sed -n '/^Pacing of 8 endpoint blocks/,$p' "$work/bench.log"
echo "$errors endpoint errors"
[ "$errors" -eq 0 ]

# The pacer alone through libpexu's C interface, at each rate, with the
# default margin and without a spin.
say "the pacer alone (build/main/bin/pexu_pacer_check)"
cmake --build build/main -j "$PEXU_JOBS" --target pexu_pacer_check >/dev/null
for period in 1e-2 1e-3 1e-4; do
    for margin in 50e-6 0; do
        printf '  margin %-6s ' "$margin"
        build/main/bin/pexu_pacer_check "$period" 3000 "$margin"
    done
done

[ "$wine_check" -eq 1 ] || exit 0
say "the Windows pacer under Wine (a function check)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine cmd /c exit >/dev/null 2>&1
for arch in win32 win64; do
    case "$arch" in
    win32) compiler=i686-w64-mingw32-g++-posix ;;
    win64) compiler=x86_64-w64-mingw32-g++-posix ;;
    esac
    if [ ! -f "build/$arch/bin/libpexu.dll" ]; then
        echo "  $arch: build/$arch/bin/libpexu.dll missing (bash scripts/test.d/40-windows.sh builds it)"
        continue
    fi
    mkdir -p "$work/$arch"
    "$compiler" -O2 -std=c++17 -static -Isrc -I"$(dirname "$(find /usr/include -name scicos_block4.h | head -1)")" \
        bench/pacer_check.cpp -L"build/$arch/lib" -lpexu.dll -o "$work/$arch/pexu_pacer_check.exe"
    cp "build/$arch/bin/libpexu.dll" "$work/$arch/"
    printf '  %s: ' "$arch"
    (cd "$work/$arch" && timeout 120 wine pexu_pacer_check.exe 1e-3 3000 | tr -d '\r')
done
wineserver -k || true
