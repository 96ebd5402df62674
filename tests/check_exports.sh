#!/bin/sh
# The shared library exports exactly the functions that the public header
# declares with PEXU_API: nothing more (no module state, no C++ symbols),
# nothing less.
# usage: check_exports.sh LIBRARY HEADER
set -eu
library="$1"
header="$2"
expected="$(sed -n 's/^PEXU_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)"
actual="$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)"
if [ "$expected" != "$actual" ]; then
    echo "exports differ from $header (- header, + library):"
    scratch="$(mktemp -d)"
    printf '%s\n' "$expected" >"$scratch/header"
    printf '%s\n' "$actual" >"$scratch/library"
    diff -u "$scratch/header" "$scratch/library" || true
    rm -rf "$scratch"
    exit 1
fi
echo "$(echo "$actual" | wc -l) exports match the header"
