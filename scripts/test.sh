#!/usr/bin/env bash
# Builds libpexu and runs every test: unit tests (plain and under ASan and
# UBSan), then each further suite in scripts/test.d (fuzzing, the Scilab
# host, Windows under Wine, ...). Installs missing Debian packages when run
# as root.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
cd "$PEXU_ROOT"

need_packages "${PEXU_BUILD_PACKAGES[@]}"

say "build (warnings are errors)"
configure_and_build build/main -DPEXU_WERROR=ON
say "unit tests"
ctest --test-dir build/main --output-on-failure -j "$PEXU_JOBS" --timeout 600

say "build and unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build/sanitize -DPEXU_WERROR=ON -DPEXU_SANITIZE=ON -DPEXU_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$PEXU_JOBS" --timeout 900

for suite in scripts/test.d/*.sh; do
    [ -e "$suite" ] || continue
    say "suite $(basename "$suite" .sh)"
    bash "$suite"
done
say "all tests passed"
