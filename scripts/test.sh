#!/usr/bin/env bash
# Builds libpexu and runs its tests: the unit tests (stage "unit"), the unit
# tests under ASan and UBSan ("sanitize"), then each suite of scripts/test.d
# (fuzzing, the Scilab host, Windows under Wine, ...), named by its file
# name without .sh. Installs missing Debian packages when run as root.
#
#   bash scripts/test.sh                        every stage
#   bash scripts/test.sh 30-scilab 55-sigrok    the stages named, in the order given
#   bash scripts/test.sh --stop-on-failure      stops at the first stage that fails
#   bash scripts/test.sh --list                 names the stages
#
# build/main is built first whatever is chosen: the suites use it. A failed
# stage does not stop the others unless asked; at the end (also when
# stopped or interrupted) a table gives each stage's result and time, and
# the exit status is 1 when any failed. The packages (scripts/package.sh)
# are made once per run, by the first suite that needs them.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
cd "$PEXU_ROOT"

all_stages=(unit sanitize)
for suite in scripts/test.d/*.sh; do
    [ -e "$suite" ] && all_stages+=("$(basename "$suite" .sh)")
done

usage() {
    echo "usage: bash scripts/test.sh [--stop-on-failure] [--list] [STAGE...]" >&2
    echo "stages: ${all_stages[*]}" >&2
    exit 2
}

stop_on_failure=0
chosen=()
for argument in "$@"; do
    case "$argument" in
    --stop-on-failure) stop_on_failure=1 ;;
    --list)
        printf '%s\n' "${all_stages[@]}"
        exit 0
        ;;
    -h | --help) usage ;;
    -*) echo "test.sh: unknown option $argument" >&2 && usage ;;
    *)
        stage="${argument%.sh}"
        stage="${stage#scripts/test.d/}"
        [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "test.sh: no stage $argument" >&2 && usage; }
        chosen+=("$stage")
        ;;
    esac
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${all_stages[@]}")

# One mark for this run: the suites that need the packages make them once.
export PEXU_PACKAGES_RUN="test.sh-$$-$(date +%s%N)"

run_stage() {
    case "$1" in
    unit)
        ctest --test-dir build/main --output-on-failure -j "$PEXU_JOBS" --timeout 600
        ;;
    sanitize)
        configure_and_build build/sanitize -DPEXU_WERROR=ON -DPEXU_SANITIZE=ON -DPEXU_BUILD_BENCHMARKS=OFF &&
            ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
                ctest --test-dir build/sanitize --output-on-failure -j "$PEXU_JOBS" --timeout 900
        ;;
    *) bash "scripts/test.d/$1.sh" ;;
    esac
}

names=()
results=()
times=()
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
summary() {
    local i stage any_failed=0
    echo
    printf '%-22s %-8s %s\n' stage result time
    for i in "${!names[@]}"; do
        printf '%-22s %-8s %s\n' "${names[$i]}" "${results[$i]}" "${times[$i]}"
        [ "${results[$i]}" = passed ] || any_failed=1
    done
    for stage in "${chosen[@]}"; do
        [[ " ${names[*]} " == *" $stage "* ]] || printf '%-22s %-8s\n' "$stage" "not run"
    done
    printf '%-22s %-8s %s\n' total "" "$(duration "$SECONDS")"
    return "$any_failed"
}
# stage NAME COMMAND...: runs COMMAND as the stage NAME; its result and time
# go into the table.
stage() {
    local name="$1" started=$SECONDS status=0
    shift
    say "$name"
    "$@" || status=$?
    names+=("$name")
    times+=("$(duration $((SECONDS - started)))")
    if [ "$status" -eq 0 ]; then
        results+=(passed)
    else
        results+=(FAILED)
        echo "== $name FAILED (status $status)"
    fi
    return "$status"
}
trap 'summary || true' EXIT
trap 'exit 130' INT TERM

need_packages "${PEXU_BUILD_PACKAGES[@]}"
# Everything else needs it.
stage build configure_and_build build/main "${PEXU_MAIN_OPTIONS[@]}" || exit 1

for name in "${chosen[@]}"; do
    if ! stage "$name" run_stage "$name" && [ "$stop_on_failure" -eq 1 ]; then
        exit 1
    fi
done
trap - EXIT
if summary; then
    say "all tests passed"
else
    say "some stages failed"
    exit 1
fi
