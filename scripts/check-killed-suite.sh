#!/usr/bin/env bash
# check-killed-suite.sh SUITE PATTERN [SECONDS]: runs scripts/test.d/SUITE
# (or the script SUITE names by a path) with a temporary folder of its own,
# waits (at most SECONDS, default 1800) until a process of the suite whose
# command line matches PATTERN (an extended regular expression:
# 'qemu-system', 'ctest') runs, kills the suite's process with SIGKILL, then
# checks that within a minute no process it started is left (found by that
# temporary folder, or one in it, in their environment: as TMPDIR, or as a
# suite's WINEPREFIX where Wine runs without TMPDIR) and
# nothing is left in the folder. Exit status 0 when nothing is left.
set -u
suite="$1" pattern="$2" seconds="${3:-1800}"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/mounts.sh"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/pexu-killed-suite-XXXXXX")"
log="$scratch.log"

# The processes whose environment carries the suite's temporary folder.
suite_processes() {
    local entry pid
    for entry in /proc/[0-9]*; do
        pid="${entry#/proc/}"
        [ "$pid" = "$$" ] && continue
        { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -q "^[A-Za-z_][A-Za-z0-9_]*=$scratch" || continue
        printf '%s %s\n' "$pid" "$({ tr '\0' ' ' <"$entry/cmdline"; } 2>/dev/null)"
    done
}

case "$suite" in
*/*) script="$suite" ;;
*) script="$root/scripts/test.d/$suite" ;;
esac
TMPDIR="$scratch" bash "$script" >"$log" 2>&1 &
suite_pid=$!
started=$SECONDS
until suite_processes | grep -qE "$pattern"; do
    if ! kill -0 "$suite_pid" 2>/dev/null || [ $((SECONDS - started)) -ge "$seconds" ]; then
        echo "check-killed-suite: no process matching '$pattern' came up; the suite's last lines:" >&2
        tail -20 "$log" >&2
        kill -KILL "$suite_pid" 2>/dev/null
        wait "$suite_pid" 2>/dev/null
        remove_tree "$scratch" "$log"
        exit 2
    fi
    sleep 1
done
echo "running: $(suite_processes | grep -E "$pattern" | head -3 | cut -c1-150)"
kill -KILL "$suite_pid"
wait "$suite_pid" 2>/dev/null
echo "killed $(basename "$suite") after $((SECONDS - started)) s"

for _ in $(seq 60); do
    [ -z "$(suite_processes)" ] && [ -z "$(ls -A "$scratch")" ] && break
    sleep 1
done
left="$(suite_processes)"
files="$(ls -A "$scratch")"
mounts="$(mounts_under "$scratch" anywhere)"
status=0
if [ -n "$left" ]; then
    echo "left running:"; echo "$left" | cut -c1-200
    status=1
fi
if [ -n "$files$mounts" ]; then
    echo "left in $scratch: $files $mounts"
    status=1
fi
[ "$status" -eq 0 ] && echo "nothing left running, nothing left in the temporary folder"
# What the old suites leave has to go too, so the machine stays clean.
if [ "$status" -ne 0 ]; then
    echo "$left" | while read -r pid _; do [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; done
    echo "$mounts" | while IFS= read -r m; do [ -n "$m" ] && umount -l "$m"; done
fi
# A mount the watchdog left (it says so above) keeps the folder, and what
# is bound there.
remove_tree "$scratch" "$log"
exit "$status"
