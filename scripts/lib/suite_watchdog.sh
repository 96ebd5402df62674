#!/usr/bin/env bash
# suite_watchdog.sh SUITE_PID DIR [STOP]: started by watch_suite (common.sh)
# in a session of its own. Waits until the suite's process SUITE_PID has
# ended, then, if the suite left DIR behind (its own cleanup did not run),
# ends what it started: whatever is mounted under DIR, every process group
# listed in DIR/.tied (asked to stop, then killed), the daemon STOP ends,
# and DIR itself, unless something is still mounted under it. "suite_watchdog.sh --now DIR [STOP]" does that at once
# (end_suite).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/mounts.sh"
if [ "$1" = "--now" ]; then
    suite=""
else
    suite="$1"
fi
dir="$2" stop="${3:-}"

# True once the process has ended (a zombie has too).
ended() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
    stat="${stat##*) }"
    [ "${stat%% *}" = Z ]
}

groups_alive() {
    local pid
    while read -r pid; do
        kill -0 -- "-$pid" 2>/dev/null && return 0
    done <"$dir/.tied"
    return 1
}

if [ -n "$suite" ]; then
    until ended "$suite"; do sleep 1; done
fi
[ -d "$dir" ] || exit 0

# Unmounted before the processes stop: a FUSE mount whose server has gone
# answers "not connected" and keeps the folder busy. Deepest first; copies
# the mount propagated to (a chroot that binds /tmp, say) end with the same
# path and keep the folder busy too.
mounts_under "$dir" anywhere |
    while IFS= read -r mount; do
        fusermount3 -u -z "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
    done
if [ -f "$dir/.tied" ]; then
    # Asked first, so a harness can stop what it started itself.
    while read -r pid; do kill -TERM -- "-$pid" 2>/dev/null; done <"$dir/.tied"
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        groups_alive || break
        sleep 0.5
    done
    while read -r pid; do kill -KILL -- "-$pid" 2>/dev/null; done <"$dir/.tied"
fi
[ -n "$stop" ] && bash -c "$stop" >/dev/null 2>&1
# Refused, with a line, while an unmount above failed.
remove_tree "$dir"
