#!/usr/bin/env bash
# scripts/test.sh as a person drives it, on a tree of its own: a project
# that builds nothing and three suites (one fails; two make the packages
# with a package.sh that counts its runs). Checks the stages run, their
# order, the table at the end, the exit status, --stop-on-failure, an
# unknown stage, and that one run makes the packages once.
# tests/scripts/test_runner.sh [SCRIPTS_DIR] (default: this tree's scripts/)
set -u
scripts="${1:-$(cd "$(dirname "$0")/../../scripts" && pwd)}"
# Run by scripts/test.sh itself (its unit stages), this is not a suite of
# that run.
unset PEXU_PACKAGES_RUN
source "$scripts/lib/checks.sh"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts/test.d"
cp -r "$scripts/lib" "$scripts/test.sh" "$tree/scripts/"
printf 'cmake_minimum_required(VERSION 3.18)\nproject(fake NONE)\n' >"$tree/CMakeLists.txt"
# The packages stand-in: counts its runs, makes build/dist.
printf 'echo run >>"%s/package.runs"\nmkdir -p "%s/build/dist"\n' "$tree" "$tree" >"$tree/scripts/package.sh"
suite() { # suite NAME BODY
    printf 'source "$(dirname "$0")/../lib/common.sh"\nsource "$(dirname "$0")/../lib/suites.sh"\necho "ran %s"\n%s\n' \
        "$1" "$2" >"$tree/scripts/test.d/$1.sh"
}
suite 10-packages 'make_packages'
suite 20-fails 'exit 3'
suite 30-packages 'make_packages'

# run NAME ARGS...: test.sh with ARGS; its output in $tree/NAME.out, its
# status in $status.
run() {
    local name="$1"
    shift
    status=0
    rm -f "$tree/package.runs"
    (cd "$tree" && PEXU_JOBS=2 bash scripts/test.sh "$@") >"$tree/$name.out" 2>&1 || status=$?
}
ran() { grep -x "ran .*" "$tree/$1.out" | tr '\n' ' '; }
row() { grep -qE "^$2 +$3( |$)" "$tree/$1.out"; }

run all
check "all stages: a failure does not stop the rest ($(ran all))" test "$(ran all)" = "ran 10-packages ran 20-fails ran 30-packages " || cat "$tree/all.out"
check "all stages: exit status 1 after a failure ($status)" test "$status" -eq 1 || true
check "all stages: the table names each stage's result" \
    sh -c "grep -qE '^10-packages +passed +[0-9]+m[0-9]{2}s$' '$tree/all.out' &&
           grep -qE '^20-fails +FAILED +[0-9]+m[0-9]{2}s$' '$tree/all.out' &&
           grep -qE '^30-packages +passed ' '$tree/all.out' && grep -qE '^total ' '$tree/all.out'" || cat "$tree/all.out"
check "one run makes the packages once ($(wc -l <"$tree/package.runs" 2>/dev/null) runs)" \
    test "$(wc -l <"$tree/package.runs" 2>/dev/null)" -eq 1 || true

run stop --stop-on-failure
check "--stop-on-failure: stops after the failure ($(ran stop))" test "$(ran stop)" = "ran 10-packages ran 20-fails " || true
check "--stop-on-failure: the rest is 'not run' in the table, status 1 ($status)" \
    sh -c "test $status -eq 1 && grep -qE '^30-packages +not run' '$tree/stop.out'" || cat "$tree/stop.out"

run chosen 30-packages 10-packages
check "chosen stages run alone, in the order given ($(ran chosen))" \
    test "$(ran chosen)" = "ran 30-packages ran 10-packages " || true
check "chosen stages that pass: status 0, and the table says so ($status)" \
    sh -c "test $status -eq 0 && grep -qx '== all tests passed' '$tree/chosen.out' && ! grep -q '^20-fails' '$tree/chosen.out'" ||
    cat "$tree/chosen.out"

run unknown 40-nothing
check "an unknown stage: status 2, nothing run, the stages named ($status)" \
    sh -c "test $status -eq 2 && test -z '$(ran unknown)' && grep -q 'stages: unit sanitize 10-packages 20-fails 30-packages' '$tree/unknown.out'" ||
    cat "$tree/unknown.out"

# Run by hand, a suite makes its own packages each time.
rm -f "$tree/package.runs"
(cd "$tree" && bash scripts/test.d/10-packages.sh && bash scripts/test.d/30-packages.sh) >/dev/null 2>&1
check "suites run by hand each make the packages ($(wc -l <"$tree/package.runs" 2>/dev/null) runs)" \
    test "$(wc -l <"$tree/package.runs" 2>/dev/null)" -eq 2 || true
checks_summary
