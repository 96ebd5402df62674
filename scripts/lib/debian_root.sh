# Debian roots made with debootstrap, to run this tree under another Debian
# release. Each root is cached outside the tree and reused; it counts as
# complete only when its stamp exists, which is written last, so a root
# left half-made by an interrupted run is made again. Source after
# common.sh; run as root.
#
#   debian_root_dir SUITE
#       prints the root's folder, $PEXU_DEBIAN_ROOTS/SUITE-root
#       (PEXU_DEBIAN_ROOTS defaults to /var/cache/pexu).
#   debian_root_ensure SUITE [PACKAGE...]
#       takes the root's lock, held until debian_root_release (a second
#       run of the same root waits), makes the root with
#       `debootstrap --variant=minbase SUITE` from Debian's mirror unless a
#       complete one is cached, and installs the PACKAGEs it lacks. Sets
#       debian_root_release as the EXIT trap.
#   debian_root_mount SUITE [FOLDER...]
#       mounts proc, /sys and /dev (recursive binds, slaves of the host's,
#       so nothing unmounted inside reaches the host), the host's /tmp (so
#       xvfb-run -a and mktemp agree with the host), and binds each FOLDER
#       (default: this tree) at the same path inside.
#   debian_root_run SUITE DIR [NAME=VALUE...] COMMAND [ARG...]
#       runs COMMAND in the root, in the folder DIR, with a clean
#       environment: PATH, HOME=/root, LANG and LC_ALL C.UTF-8, and the
#       NAME=VALUE pairs given.
#   debian_root_copy_tree DEST
#       copies this tree's sources (what git tracks, and new files it does
#       not ignore; without git, all but build/) into DEST, replacing what
#       DEST held except DEST/build, so that builds there stay warm. A root
#       works on such a copy: its builds, and the toolbox files its Scilab
#       generates, then never mix with this machine's.
#   debian_root_release
#       unmounts everything mounted inside the roots this shell locked,
#       deepest first (umount -l), and drops their locks. A caller that
#       sets an EXIT trap of its own calls it from there.

PEXU_DEBIAN_ROOTS="${PEXU_DEBIAN_ROOTS:-/var/cache/pexu}"
PEXU_DEBIAN_MIRROR="${PEXU_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
_pexu_root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
declare -gA _pexu_root_locks=()

debian_root_dir() {
    printf '%s/%s-root\n' "$PEXU_DEBIAN_ROOTS" "$1"
}

_debian_root_stamp() { printf '%s/.pexu-root-complete\n' "$(debian_root_dir "$1")"; }

# _debian_root_mounts ROOT: the mount points at or under ROOT, deepest first.
_debian_root_mounts() { mounts_under "$1"; }

_debian_root_unmount() {
    local mount_point
    while read -r mount_point; do
        [ -n "$mount_point" ] && umount -l "$mount_point"
    done < <(_debian_root_mounts "$1")
}

debian_root_release() {
    local suite
    for suite in "${!_pexu_root_locks[@]}"; do
        _debian_root_unmount "$(debian_root_dir "$suite")" || true
        eval "exec ${_pexu_root_locks[$suite]}>&-"
        unset "_pexu_root_locks[$suite]"
    done
}

_debian_root_lock() {
    local suite="$1" fd
    [ -n "${_pexu_root_locks[$suite]:-}" ] && return 0
    mkdir -p "$PEXU_DEBIAN_ROOTS"
    exec {fd}>"$PEXU_DEBIAN_ROOTS/$suite-root.lock"
    if ! flock -n "$fd"; then
        say "waiting for another run to finish with the $suite root"
        flock "$fd"
    fi
    _pexu_root_locks[$suite]=$fd
    trap debian_root_release EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}

# _debian_root_make SUITE: a fresh minimal root, stamped when complete.
_debian_root_make() {
    local suite="$1" root
    root="$(debian_root_dir "$suite")"
    _debian_root_unmount "$root"
    # A bind of the host's /dev or /tmp left inside would be emptied too:
    # remove_tree refuses while anything is mounted inside.
    remove_tree "$root" || {
        echo "debian_root: $root still has mounts inside; not removing it" >&2
        return 1
    }
    say "debootstrap $suite (minbase) into $root"
    debootstrap --variant=minbase "$suite" "$root" "$PEXU_DEBIAN_MIRROR" >"$root.debootstrap.log" 2>&1 || {
        tail -30 "$root.debootstrap.log" >&2
        return 1
    }
    # Services never start inside; apt installs only what is asked.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    printf 'APT::Install-Recommends "false";\nAcquire::Retries "3";\n' >"$root/etc/apt/apt.conf.d/90pexu"
    date -u +'made %Y-%m-%dT%H:%M:%SZ' >"$(_debian_root_stamp "$suite")"
}

# _debian_root_missing SUITE PACKAGE...: prints the PACKAGEs not installed.
_debian_root_missing() {
    local suite="$1" root pkg
    root="$(debian_root_dir "$suite")"
    shift
    for pkg in "$@"; do
        chroot "$root" dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            printf '%s\n' "$pkg"
    done
}

debian_root_ensure() {
    local suite="$1" root missing
    shift
    need_packages debootstrap
    _debian_root_lock "$suite"
    root="$(debian_root_dir "$suite")"
    [ -f "$(_debian_root_stamp "$suite")" ] || _debian_root_make "$suite"
    mapfile -t missing < <(_debian_root_missing "$suite" "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    say "installing into the $suite root: ${missing[*]}"
    # Package scripts (Java's certificates, fonts) want proc and /dev.
    debian_root_mount "$suite"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    debian_root_run "$suite" / DEBIAN_FRONTEND=noninteractive sh -c '
        dpkg --configure -a && apt-get update -q && apt-get install -y -q "$@"' sh "${missing[@]}" \
        >"$root.apt.log" 2>&1 || {
        tail -30 "$root.apt.log" >&2
        return 1
    }
}

debian_root_mount() {
    local suite="$1" root folder inside
    shift
    [ -n "${_pexu_root_locks[$suite]:-}" ] || {
        echo "debian_root_mount: call debian_root_ensure $suite first" >&2
        return 1
    }
    root="$(debian_root_dir "$suite")"
    if ! mountpoint -q "$root/proc"; then
        mount -t proc proc "$root/proc"
        for folder in /sys /dev /tmp; do
            mount --rbind "$folder" "$root$folder"
            mount --make-rslave "$root$folder"
        done
    fi
    [ $# -gt 0 ] || set -- "$PEXU_ROOT"
    for folder in "$@"; do
        folder="$(cd "$folder" && pwd -P)"
        inside="$root$folder"
        mkdir -p "$inside"
        # Already there when it lies under /tmp or was bound before.
        [ "$(stat -c %d:%i "$folder")" = "$(stat -c %d:%i "$inside")" ] && continue
        mount --bind "$folder" "$inside"
    done
}

debian_root_run() {
    local suite="$1" dir="$2" root fd
    shift 2
    root="$(debian_root_dir "$suite")"
    # The lock stays with this shell: a process left running inside must
    # not hold it.
    (
        for fd in "${_pexu_root_locks[@]}"; do eval "exec $fd>&-"; done
        exec chroot "$root" /usr/bin/env -i -C "$dir" PATH="$_pexu_root_path" HOME=/root \
            LANG=C.UTF-8 LC_ALL=C.UTF-8 "$@"
    )
}

debian_root_copy_tree() {
    local dest="$1" pattern
    mkdir -p "$dest/build"
    find "$dest" -mindepth 1 -maxdepth 1 ! -name build -print0 |
        while IFS= read -r -d '' entry; do remove_tree "$entry" || exit 1; done || return 1
    if git -C "$PEXU_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$PEXU_ROOT" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
            tar --null -T - -cf -) | tar -C "$dest" -xf -
        return
    fi
    tar -C "$PEXU_ROOT" --exclude=./build -cf - . | tar -C "$dest" -xf -
    # What this machine's Scilab generated in the toolbox (toolbox/.gitignore
    # names it) would be read by the other release's.
    while read -r pattern; do
        case "$pattern" in '' | '#'*) continue ;; esac
        # shellcheck disable=SC2086 # the pattern is a glob
        remove_tree "$dest/toolbox/"${pattern#/}
    done <"$PEXU_ROOT/toolbox/.gitignore"
}
