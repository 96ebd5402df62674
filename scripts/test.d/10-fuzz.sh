#!/usr/bin/env bash
# Fuzzes the settings file reader for a bounded time from the seed corpus
# kept in the repo (copied, so the run never grows the committed corpus).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$PEXU_ROOT"

need_packages clang libclang-rt-14-dev

FUZZ_SECONDS="${PEXU_FUZZ_SECONDS:-60}"
cmake_configure build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPEXU_WERROR=ON -DPEXU_BUILD_FUZZERS=ON -DPEXU_BUILD_TESTS=OFF -DPEXU_BUILD_BENCHMARKS=OFF
cmake --build build/fuzz -j "$PEXU_JOBS" --target fuzz_settings_reader

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp tests/fuzz/corpus/settings_reader/* "$work/corpus/"

say "fuzzing the settings reader for ${FUZZ_SECONDS}s"
if TMPDIR="$work" build/fuzz/bin/fuzz_settings_reader -max_total_time="$FUZZ_SECONDS" \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/fuzz.log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")"
    echo "settings reader: ${runs:-?} executions, no crash"
    echo "1 passed, 0 failed"
else
    tail -40 "$work/fuzz.log"
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
        [ -e "$crash" ] && { echo "reproducer: $crash"; od -c "$crash" | head -20; }
    done
    echo "0 passed, 1 failed"
    exit 1
fi

# The pexu command line through the tool's real main, against the simulated
# bus, from its own seed corpus (copied likewise).
cmake --build build/fuzz -j "$PEXU_JOBS" --target fuzz_pexu_command_line
mkdir "$work/cli-corpus"
cp tests/fuzz/corpus/pexu_command_line/* "$work/cli-corpus/"
say "fuzzing the pexu command line for ${FUZZ_SECONDS}s"
# Standard output carries the tool's results; only its errors are kept.
if TMPDIR="$work" build/fuzz/bin/fuzz_pexu_command_line -max_total_time="$FUZZ_SECONDS" -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$work/cli-" "$work/cli-corpus" >"$work/cli-fuzz.log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/cli-fuzz.log" | tail -1)"
    echo "pexu command line: ${runs:-?} executions, no crash"
else
    tail -40 "$work/cli-fuzz.log"
    for crash in "$work"/cli-crash-* "$work"/cli-leak-* "$work"/cli-timeout-*; do
        [ -e "$crash" ] && { echo "reproducer: $crash"; od -c "$crash" | head -20; }
    done
    echo "0 passed, 1 failed"
    exit 1
fi
