#!/usr/bin/env bash
# Benchmark of the Scilab toolbox in the real host: wall time of a diagram
# with eight endpoint blocks over 10 000 steps on the simulated bus against
# the same diagram with Scilab's own blocks in their place, in one
# scilab-cli process; prints the ratio. Uses the libpexu and libpexusim of
# build/main (or of the folder PEXU_LIBRARY_DIR names): build them first
# (scripts/demo.sh or scripts/test.sh).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/toolbox.sh"
cd "$PEXU_ROOT"

need_packages scilab-cli scilab-full-bin

library_dir="$(toolbox_library_dir bench-toolbox)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

say "build the toolbox"
(cd "$work" && toolbox_build "$work/builder.log")

say "toolbox/tests/benchmark/pexu_endpoint_bank.sce in scilab-cli"
(cd "$work" && PEXU_LIBRARY_DIR="$library_dir" \
    toolbox_run_scripts "$PEXU_ROOT/toolbox/tests/benchmark/pexu_endpoint_bank.sce" >"$work/bench.log" 2>&1) || {
    cat "$work/bench.log"
    exit 1
}

# The endpoint blocks must have exchanged every value: a failing bus would
# time the error path instead.
errors=$(grep -c '^PEXU-IO-Error' "$work/bench.log" || true)
runs=$(grep -c '^PEXU-IO-Init' "$work/bench.log" || true)
sed -n '/^Eight endpoint blocks/,$p' "$work/bench.log"
echo "$runs simulations, $errors endpoint errors"
[ "$errors" -eq 0 ]
