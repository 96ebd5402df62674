#!/bin/sh
# The toolbox reaches libpexucall by number and by name, and Scilab reads no
# C header: this ties both to the C side.
#   - pexu_argument_id.sci lists the argument names by position: the name at
#     position N (from 0) is the PEXU_CMD_ argument whose number is N in
#     pexu_commands.h (lower case; the configuration handshake's address is
#     PEXU_CMD_CONFIG_ADDRESS), and the list has PEXU_CMD_ARGUMENT_COUNT
#     names;
#   - every entry pexu_call_library.sci links is a by-reference entry that
#     pexu_scilab_call.c defines, and every one it defines is linked there
#     or named by another macro that links it itself.
# usage: check_toolbox_ids.sh COMMANDS_HEADER SCILAB_CALL_C MACROS_FOLDER
# (the macros are looked for anywhere below MACROS_FOLDER)
set -eu
header="$1"
call_source="$2"
macros="$3"
faults=0
fault() {
    echo "$1"
    faults=$((faults + 1))
}

# The Scilab strings inside the brackets of the list assigned to $2 in file
# $1, one a line.
strings_of() {
    sed -n "/$2 = /,/]/p" "$1" | tr '\n' ' ' | sed 's/^[^[]*\[//; s/\].*//' | grep -o '"[a-z_0-9]*"' | tr -d '"'
}

count="$(sed -n 's/^#define PEXU_CMD_ARGUMENT_COUNT \([0-9]*\)$/\1/p' "$header")"
[ -n "$count" ] || fault "$header: no PEXU_CMD_ARGUMENT_COUNT"
position=0
macro() {
    found="$(find "$macros" -name "$1" | head -1)"
    [ -n "$found" ] || { echo "no $1 below $macros" >&2; exit 1; }
    printf '%s\n' "$found"
}
argument_ids="$(macro pexu_argument_id.sci)"
call_library="$(macro pexu_call_library.sci)"

for name in $(strings_of "$argument_ids" known); do
    upper="$(printf '%s' "$name" | tr 'a-z' 'A-Z')"
    number="$(sed -n "s/^#define PEXU_CMD_\\(CONFIG_\\)\\{0,1\\}$upper \\([0-9]*\\)\$/\\2/p" "$header" | head -1)"
    if [ -z "$number" ]; then
        fault "pexu_argument_id.sci: \"$name\" (position $position) is no PEXU_CMD_ argument of $header"
    elif [ "$number" != "$position" ]; then
        fault "pexu_argument_id.sci: \"$name\" stands at position $position, PEXU_CMD_ gives it $number"
    fi
    position=$((position + 1))
done
[ "$position" = "$count" ] || fault "pexu_argument_id.sci: $position names, PEXU_CMD_ARGUMENT_COUNT is $count"

linked="$(strings_of "$call_library" entries | sed 's/^/pexu_/; s/$/_by_reference/' | sort)"
defined="$(grep -o 'pexu_[a-z_]*_by_reference(' "$call_source" | tr -d '(' | sort -u)"
named="$(find "$macros" -name '*.sci' -exec grep -ho '"pexu_[a-z_]*_by_reference"' {} + | tr -d '"' | sort -u)"
for entry in $linked; do
    printf '%s\n' "$defined" | grep -qx "$entry" ||
        fault "pexu_call_library.sci links $entry, which $call_source does not define"
done
for entry in $defined; do
    printf '%s\n%s\n' "$linked" "$named" | grep -qx "$entry" ||
        fault "$call_source defines $entry, which no macro links"
done
[ "$faults" -eq 0 ] || exit 1
echo "$position argument names and $(printf '%s\n' "$defined" | wc -l) entries match the C side"
