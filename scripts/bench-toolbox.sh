#!/usr/bin/env bash
# Benchmark of the Scilab toolbox in the real host, in one scilab-cli
# process: diagrams of 1, 8 and 64 endpoint blocks on the simulated bus
# against Scilab's own blocks of the same shape and against PEXU_EP blocks
# whose computational function is a no-op C function (a library of the
# benchmark's own, built here and linked with link). Prints the fixed cost
# per run, the cost per step per endpoint block, the ratios over 10 000
# steps and the waiting reads' share of the per-step cost
# (toolbox/tests/benchmark/pexu_endpoint_bank.sce says how). Uses the
# libpexu and libpexusim of build/main (or of the folder PEXU_LIBRARY_DIR
# names): build them first (scripts/demo.sh or scripts/test.sh).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/toolbox.sh"
cd "$PEXU_ROOT"

need_packages gcc "${PEXU_SCILAB_PACKAGES[@]}" scilab-include

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

say "toolbox/tests/benchmark/pexu_endpoint_bank.sce in scilab-cli, with the benchmark's no-op block"
toolbox_bench "$work" toolbox/tests/benchmark/pexu_noop_block.c PEXU_BENCH_NOOP_LIBRARY \
    "$PEXU_ROOT/toolbox/tests/benchmark/pexu_endpoint_bank.sce"

# The endpoint blocks must have exchanged every value: a failing bus would
# time the error path instead.
errors=$(grep -c '^PEXU-IO-Error' "$work/bench.log" || true)
runs=$(grep -c '^PEXU-IO-Init' "$work/bench.log" || true)
sed -n '/^Endpoint blocks on the simulated bus/,$p' "$work/bench.log"
echo "$runs simulations, $errors endpoint errors"
[ "$errors" -eq 0 ]
