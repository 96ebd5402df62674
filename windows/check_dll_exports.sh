#!/bin/sh
# Reads libpexu.dll's export and import tables with the mingw objdump (on the
# build machine, no Wine needed) and checks that
#   - the exports are exactly the functions the public header declares with
#     PEXU_API plus the module state of the module-definition file, all under
#     their plain names (no _ prefix, no @n suffix, no C++ names);
#   - the import library offers the functions only: an entry for the state
#     variable "open" would collide with the C runtime's open();
#   - scicos_malloc and scicos_free, and nothing else, come from
#     LibScilab.dll, delay-loaded: LibScilab.dll is not in the import table
#     the loader resolves at start, but in the DLL's one delay-load
#     descriptor, and the slots the code calls through are that
#     descriptor's;
#   - at start the DLL needs no other DLL than the system's: the C++
#     runtime, libgcc and winpthread are linked in.
# GNU ld leaves the delay-import entry of the PE header empty, so objdump -p
# shows no delay imports: the descriptor is found by its symbol (the DLL as
# built, not stripped) and read from the file.
# usage: check_dll_exports.sh OBJDUMP NM DLL IMPORT_LIBRARY HEADER STATE_DEF
set -eu
export LC_ALL=C
objdump="$1"
nm="$2"
dll="$3"
import_library="$4"
header="$5"
state_def="$6"

failures=0
compare() { # what expected actual
    if [ "$2" = "$3" ]; then
        echo "ok: $1: $(echo "$3" | tr '\n' ' ')"
    else
        echo "FAIL: $1 differ (expected -, found +):"
        printf '%s\n' "$2" >"$work/expected"
        printf '%s\n' "$3" >"$work/actual"
        diff -u "$work/expected" "$work/actual" | tail -n +3 || true
        failures=$((failures + 1))
    fi
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$objdump" -p "$dll" >"$work/dump"

functions="$(sed -n 's/^PEXU_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header")"
state="$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\) *=.* DATA\( .*\)\{0,1\}$/\1/p' "$state_def")"
expected_exports="$(printf '%s\n%s\n' "$functions" "$state" | sort)"
actual_exports="$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] \(.*\)$/\1/p' "$work/dump" | sort)"
compare "exported names" "$expected_exports" "$actual_exports"

# __imp_NAME on x86-64, __imp__NAME on i686 (C names carry a leading _).
import_entries="$("$nm" -g "$import_library" | sed -n 's/^.* I __imp__\{0,1\}\([A-Za-z].*\)$/\1/p' | sort)"
compare "import library entries" "$(printf '%s\n' "$functions" | sort)" "$import_entries"

# Import lines: "\tDLL Name: X" opens a DLL's list, then one line per
# function whose last field is its name.
awk '
    /^\tDLL Name: / { dll = $3; print "dll " dll; next }
    /^\tvma:/ { next }
    dll != "" && /^\t[0-9a-f]+\t/ { print "import " dll " " $NF; next }
    /^$/ { dll = "" }
' "$work/dump" >"$work/imports"

compare "DLLs imported at start" "$(printf 'KERNEL32.dll\nmsvcrt.dll')" \
    "$(sed -n 's/^dll //p' "$work/imports" | sort)"

# ---- Delay-load descriptor ------------------------------------------------------

case "$(sed -n 's/^Magic[[:space:]]*\([0-9a-f]*\).*/\1/p' "$work/dump")" in
010b) pointer_size=4 ;;
020b) pointer_size=8 ;;
*) echo "FAIL: $dll is not a PE32 or PE32+ image"; exit 1 ;;
esac
image_base=0x$(sed -n 's/^ImageBase[[:space:]]*\([0-9a-f]*\).*/\1/p' "$work/dump")

# Sections with contents in the file: name, address, size, file offset.
"$objdump" -h "$dll" | awk '
    /^ *[0-9]+ / { section = $2 " " $4 " " $3 " " $6; next }
    section != "" && /CONTENTS/ { print section }
    { section = "" }
' >"$work/sections"

# file_offset ADDRESS: where the byte at ADDRESS lies in the file.
file_offset() {
    while read -r _ start size offset; do
        if [ $(($1 >= 0x$start && $1 < 0x$start + 0x$size)) -eq 1 ]; then
            echo $(($1 - 0x$start + 0x$offset))
            return 0
        fi
    done <"$work/sections"
    echo "FAIL: address $(printf '%x' "$1") is in no section of $dll" >&2
    return 1
}
# read_hex ADDRESS N: the little-endian N-byte value at ADDRESS, in hex.
read_hex() {
    _offset=$(file_offset "$1") || exit 1
    od -An -tx1 -v -j "$_offset" -N "$2" "$dll" | tr -s ' \n' '\n\n' | sed '/^$/d' | tac | tr -d '\n'
}
# read_rva ADDRESS N: an N-byte image-relative address at ADDRESS, made absolute.
read_rva() { echo $((image_base + 0x$(read_hex "$1" "$2"))); }
# read_name ADDRESS: the NUL-ended name at ADDRESS.
read_name() {
    _offset=$(file_offset "$1") || exit 1
    tail -c +$((_offset + 1)) "$dll" | head -c 256 | tr '\0' '\n' | head -n 1
}

"$nm" "$dll" >"$work/symbols"
descriptors="$(sed -n 's/^\([0-9a-f]*\) . .*_DELAY_IMPORT_DESCRIPTOR_.*$/0x\1/p' "$work/symbols")"
# Per descriptor (ImgDelayDescr, eight 32-bit fields): its attributes and the
# DLL's name, then per function its name from the name table and the symbol
# at its slot in the address table, the slot the code's calls go through.
for descriptor in $descriptors; do
    attributes=$(($(read_rva "$descriptor" 4) - image_base))
    dll_name="$(read_name "$(read_rva $((descriptor + 4)) 4)")"
    echo "delay $dll_name attributes $attributes"
    names=$(read_rva $((descriptor + 16)) 4)
    slots=$(read_rva $((descriptor + 12)) 4)
    while entry="$(read_hex "$names" "$pointer_size")" && [ $((0x$entry)) -ne 0 ]; do
        case "$entry" in
        [89a-f]*) function="ordinal" ;; # by ordinal: no name to check
        *) function="$(read_name $((image_base + 0x$entry + 2)))" ;; # past the hint
        esac
        slot_symbol="$(awk -v a="$(printf '%0*x' $((pointer_size * 2)) "$slots")" \
            '$1 == a && $3 ~ /^__imp_/ { sub(/^__imp__?/, "", $3); print $3 }' "$work/symbols")"
        echo "delayed $dll_name $function slot ${slot_symbol:-none}"
        names=$((names + pointer_size))
        slots=$((slots + pointer_size))
    done
done >"$work/delayed"

compare "delay-loaded DLLs (attribute 1: addresses relative to the image)" \
    "LibScilab.dll attributes 1" "$(sed -n 's/^delay //p' "$work/delayed")"
compare "functions delay-loaded from LibScilab.dll, each called through its own slot" \
    "$(printf 'scicos_free slot scicos_free\nscicos_malloc slot scicos_malloc')" \
    "$(sed -n 's/^delayed LibScilab.dll //p' "$work/delayed" | sort)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of $dll failed"
    exit 1
fi
