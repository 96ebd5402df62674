#!/usr/bin/env bash
# The scripts' cleanups never remove through a mount: in a mount namespace
# of its own (nothing it mounts reaches the machine), a folder of the host
# holding a file is bound under a scratch folder whose path has a space, a
# tab or a backslash (the kernel escapes them in /proc/self/mountinfo);
# then each cleanup runs, and the host's file must still be there:
#   - mounts_under lists the bind by its real path, remove_tree refuses;
#   - suite_watchdog.sh --now unmounts it and removes the scratch folder;
#   - a Debian root made again (debootstrap stubbed) under
#     PEXU_DEBIAN_ROOTS with such a path is unmounted before it is removed.
# Needs root (mounts); skips (status 77) otherwise.
# tests/scripts/mount_cleanup.sh [SCRIPTS_DIR] (default: this tree's scripts/)
set -u
scripts="${1:-$(cd "$(dirname "$0")/../../scripts" && pwd)}"
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    echo "skip: mounts need root"
    exit 77
fi
if [ -z "${PEXU_MOUNT_TEST_INSIDE:-}" ]; then
    # In a chroot (a Debian root) / is no mount point and its propagation
    # cannot change: the scratch folder is made private below instead.
    propagation=private
    unshare --mount --propagation private true 2>/dev/null || propagation=unchanged
    PEXU_MOUNT_TEST_INSIDE=1 exec unshare --mount --propagation "$propagation" bash "$0" "$scripts"
fi
source "$scripts/lib/common.sh"
source "$scripts/lib/debian_root.sh"
source "$scripts/lib/checks.sh"

base="$(mktemp -d)"
trap 'umount -R "$base"/*/* 2>/dev/null; umount "$base"; rm -rf --one-file-system "$base"' EXIT
# Nothing mounted under it reaches another mount namespace.
mount --bind "$base" "$base"
mount --make-private "$base"
host="$base/host data"
mkdir -p "$host"

# bind_under FOLDER: a fresh host file, bound at FOLDER/mnt.
bind_under() {
    echo kept >"$host/file"
    mkdir -p "$1/mnt"
    mount --bind "$host" "$1/mnt"
}
host_file_kept() { [ "$(cat "$host/file" 2>/dev/null)" = kept ]; }
not_mounted() { [ -z "$(awk -v p="$1" '$5 == p' /proc/self/mountinfo)" ] && ! mountpoint -q "$1"; }

for name in 'roots x' $'tab\tname' 'back\slash'; do
    folder="$base/$name/suite"
    bind_under "$folder"
    check "mounts_under '$name' names the bind by its path" test "$(mounts_under "$base/$name")" = "$folder/mnt" ||
        mounts_under "$base/$name"
    status=0
    remove_tree "$folder" 2>/dev/null || status=$?
    check "remove_tree refuses '$name' while something is mounted under it (status $status)" \
        sh -c "test $status -ne 0 && test -d '$folder/mnt'" || true
    check "'$name': remove_tree kept the host's file" host_file_kept || true

    bash "$scripts/lib/suite_watchdog.sh" --now "$folder" "" 2>/dev/null
    check "'$name': the watchdog unmounted and removed the scratch folder" \
        sh -c "! test -e '$folder'" || umount "$folder/mnt" 2>/dev/null
    check "'$name': the watchdog kept the host's file" host_file_kept || true

    # A root made again: stubbed debootstrap, so only the removal runs.
    PEXU_DEBIAN_ROOTS="$base/$name/roots"
    root="$(debian_root_dir fake)"
    bind_under "$root"
    mkdir -p "$base/bin"
    printf '#!/bin/sh\nexit 1\n' >"$base/bin/debootstrap"
    chmod +x "$base/bin/debootstrap"
    (PATH="$base/bin:$PATH" _debian_root_make fake >/dev/null 2>&1) || true
    check "'$name': making a root again unmounted the old one" not_mounted "$root/mnt" || umount "$root/mnt"
    check "'$name': making a root again kept the host's file" host_file_kept || true
done
checks_summary
