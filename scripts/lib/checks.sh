# Named checks of a suite (source after common.sh): one result line each,
# counted, and the suite's summary line at the end.
passed=0
failed=0

# check NAME COMMAND...: runs COMMAND; prints "pass NAME" or "FAIL NAME".
check() {
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "pass $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        return 1
    fi
}

# checks_summary: prints "N passed, M failed"; fails when any check failed.
checks_summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
