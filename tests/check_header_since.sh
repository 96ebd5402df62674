#!/bin/sh
# Every function the public header exports says in its doc comment, with
# "@since V", the version it appeared in, and no V is newer than the
# version being built.
# usage: check_header_since.sh HEADER VERSION
set -eu
header="$1"
version="$2"
# The awk script keeps the last doc comment's @since and pairs it with the
# next PEXU_API declaration; a declaration without one gets "-".
pairs="$(awk '
    /^\/\*\*/ { since = "-" }
    /@since/ { since = $NF }
    /^PEXU_API/ { name = $0; sub(/\(.*/, "", name); sub(/.*[ *]/, "", name); print name, since; since = "-" }
' "$header")"
faults=0
while read -r name since; do
    if [ "$since" = "-" ]; then
        echo "$name: no @since in its doc comment"
        faults=$((faults + 1))
    elif [ "$(printf '%s\n%s\n' "$since" "$version" | sort -V | tail -1)" != "$version" ]; then
        echo "$name: @since $since is newer than this tree's $version"
        faults=$((faults + 1))
    fi
done <<PAIRS
$pairs
PAIRS
[ "$faults" -eq 0 ] || exit 1
echo "$(printf '%s\n' "$pairs" | wc -l) functions say when they appeared"
