#!/usr/bin/env bash
# wine_stop.sh: ends the Wine server of WINEPREFIX (when there is a prefix)
# and removes the folder it kept its socket in, which Wine leaves behind:
# wine-XXXXXX/server-DEV-INODE (DEV and INODE the prefix's, in hexadecimal)
# in /tmp or in TMPDIR, whichever the server had. The suites that run Wine give it as the STOP
# command of watch_suite (common.sh), so it also runs when they are killed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/mounts.sh"
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || exit 0
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
# shellcheck disable=SC2046 # two numbers
server="$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
for folder in /tmp/wine-*/"$server" "/tmp/.wine-$(id -u)/$server" \
    "${TMPDIR:-/tmp}"/wine-*/"$server" "${TMPDIR:-/tmp}/.wine-$(id -u)/$server"; do
    [ -d "$folder" ] || continue
    remove_tree "$folder"
    # Its parent too, unless another server uses it.
    rmdir "$(dirname "$folder")" 2>/dev/null
done
exit 0
