#!/usr/bin/env bash
# Fuzzes, each for a bounded time from the seed corpus kept in the repo
# (copied, so the run never grows the committed corpus): the settings file
# reader, the simulator's bus description parser with the bus it builds, the
# reader of recorded sessions with a replay, the conversion of the recorder's
# own form into its dump, and the pexu command line
# through the tool's real main against the simulator, and the commands
# library's C interface entry by entry.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$PEXU_ROOT"

# libFuzzer comes with clang's runtime package, named by clang's release
# (libclang-rt-14-dev with Debian 12's clang, libclang-rt-19-dev with 13's).
need_packages clang
clang_release="$(clang -dumpversion | cut -d. -f1)"
need_packages "libclang-rt-$clang_release-dev"

FUZZ_SECONDS="${PEXU_FUZZ_SECONDS:-60}"
targets=(settings_reader bus_description recording recording_conversion pexu_command_line command_interface)
cmake_configure build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPEXU_WERROR=ON -DPEXU_BUILD_FUZZERS=ON -DPEXU_BUILD_TESTS=OFF -DPEXU_BUILD_BENCHMARKS=OFF
cmake --build build/fuzz -j "$PEXU_JOBS" --target "${targets[@]/#/fuzz_}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
for target in "${targets[@]}"; do
    mkdir "$work/$target"
    cp tests/fuzz/corpus/"$target"/* "$work/$target/"
    say "fuzzing the ${target//_/ } for ${FUZZ_SECONDS}s"
    # Standard output carries the tool's results; only errors are kept.
    if TMPDIR="$work" "build/fuzz/bin/fuzz_$target" -max_total_time="$FUZZ_SECONDS" -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$work/$target." "$work/$target" >"$work/$target.log" 2>&1; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -1)"
        echo "${target//_/ }: ${runs:-?} executions, no crash"
        passed=$((passed + 1))
    else
        tail -40 "$work/$target.log"
        for crash in "$work/$target".crash-* "$work/$target".leak-* "$work/$target".timeout-*; do
            [ -e "$crash" ] && { echo "reproducer: $crash"; od -c "$crash" | head -20; }
        done
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
