# What is mounted under a folder, and removing a folder only when nothing
# is: a recursive removal that ran through a bind mount would empty the
# host folder bound there. Sourced by common.sh and by the suite watchdog,
# which runs without it.
#
#   mounts_under DIR [anywhere]
#       prints the mount points at or under DIR, one per line, deepest
#       first, decoded (the kernel writes a space in a mount point as \040,
#       a tab as \011, a backslash as \134). With "anywhere", also mounts
#       whose path holds DIR further in (copies of DIR's mounts that
#       propagated into a chroot binding DIR's parent).
#   remove_tree DIR...
#       rm -rf --one-file-system of each DIR that exists, refused (status 1,
#       nothing removed, a line on stderr) when anything is mounted under
#       it.

mounts_under() {
    local dir
    # Compared as the kernel names it: no trailing slash, links resolved.
    dir="$(readlink -m -- "$1")"
    awk -v dir="$dir" -v anywhere="${2:-}" '
        function decode(s,   out, i, code) {
            out = ""
            while ((i = index(s, "\\")) > 0) {
                code = substr(s, i + 1, 3)
                if (code ~ /^[0-7][0-7][0-7]$/) {
                    out = out substr(s, 1, i - 1) sprintf("%c", \
                        substr(code, 1, 1) * 64 + substr(code, 2, 1) * 8 + substr(code, 3, 1))
                    s = substr(s, i + 4)
                } else {
                    out = out substr(s, 1, i)
                    s = substr(s, i + 1)
                }
            }
            return out s
        }
        {
            point = decode($5)
            if (point == dir || index(point, dir "/") == 1 ||
                (anywhere != "" && index(point, dir "/") > 0))
                print length(point) "\t" point
        }' /proc/self/mountinfo | sort -rn | cut -f2-
}

remove_tree() {
    local dir mounted status=0
    for dir in "$@"; do
        [ -e "$dir" ] || [ -L "$dir" ] || continue
        mounted="$(mounts_under "$dir")"
        if [ -n "$mounted" ]; then
            printf 'not removing %s: mounted under it: %s\n' "$dir" "$(printf '%s' "$mounted" | tr '\n' ' ')" >&2
            status=1
            continue
        fi
        # --one-file-system: a mount made after the check is still left alone.
        rm -rf --one-file-system -- "$dir" || status=1
    done
    return "$status"
}
