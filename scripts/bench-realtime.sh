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
# 3000]", periods per run) change the runs.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/toolbox.sh"
cd "$PEXU_ROOT"

need_packages gcc "${PEXU_SCILAB_PACKAGES[@]}" scilab-include

library_dir="$(toolbox_library_dir bench-realtime)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

say "build the toolbox and the benchmark's time-stamping block"
(cd "$work" && toolbox_build "$work/builder.log")
stamp_library="$work/libpexu_stamp_block.so"
gcc -O2 -shared -fPIC -I/usr/include/scilab -o "$stamp_library" \
    toolbox/tests/benchmark/pexu_stamp_block.c

say "toolbox/tests/benchmark/pexu_realtime_bank.sce in scilab-cli ($(scilab-cli -version 2>/dev/null | head -1 || true))"
(cd "$work" && PEXU_LIBRARY_DIR="$library_dir" PEXU_BENCH_STAMP_LIBRARY="$stamp_library" \
    toolbox_run_scripts "$PEXU_ROOT/toolbox/tests/benchmark/pexu_realtime_bank.sce" >"$work/bench.log" 2>&1) || {
    cat "$work/bench.log"
    exit 1
}
errors=$(grep -c '^PEXU-IO-Error' "$work/bench.log" || true)
grep '^PEXU-RT: ' "$work/bench.log" | sed 's/^/  /' | head -40
grep '^run [0-9]' "$work/bench.log" | sed 's/^/  /'
sed -n '/^Pacing of 8 endpoint blocks/,$p' "$work/bench.log"
echo "$errors endpoint errors"
[ "$errors" -eq 0 ]
