#!/usr/bin/env bash
# Runs the GoogleTest programs of build/main under valgrind's memcheck: any
# invalid access, use of an uninitialised value or definite leak fails the
# suite (--error-exitcode), also where the sanitizer build cannot see it
# (uninitialised reads). The programs are quick; memcheck makes each take
# seconds.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$PEXU_ROOT"

need_packages "${PEXU_BUILD_PACKAGES[@]}" valgrind
configure_and_build build/main -DPEXU_WERROR=ON >/dev/null

programs=(pexu_unit_tests pexusim_tests pexu_ppdev_tests pexu_ppdev_machine_tests
          pexu_block_tests pexu_block_without_host_tests pexu_cli_tests pexurec_tests)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0 failed=0
for program in "${programs[@]}"; do
    # The protocol-limit measurements run millions of frames, the long runs
    # billions of port accesses: too slow here. The forked-child test's
    # child inherits the recorder's helper thread as memory alone (the
    # thread itself lives only in the parent), so memcheck, which follows
    # the fork, counts that thread's 32 bytes lost when the child exits;
    # the plain and sanitizer runs check that test.
    if valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
        "build/main/bin/$program" \
        --gtest_filter=-ProtocolLimits.*:LongRuns.*:Recorder.AForkedChildThatExitsLeavesTheParentsRecordingAlone \
        >"$work/$program.log" 2>&1; then
        echo "$program: no memcheck error"
        passed=$((passed + 1))
    else
        grep -A30 -m1 '^==[0-9]*== ' "$work/$program.log" || tail -40 "$work/$program.log"
        echo "$program: FAILED under memcheck"
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
