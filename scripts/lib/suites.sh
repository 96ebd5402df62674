# Shared by the suites of scripts/test.d (source after common.sh).

# same_nonempty A B: both files hold something, the same.
same_nonempty() {
    [ -s "$1" ] && [ -s "$2" ] && cmp -s "$1" "$2"
}

# demo_lines LOG: libpexu's console lines, the loopback demo's table and its
# verdict, as every run of the demo must print them alike.
demo_lines() {
    grep -E '^(PEXU-IO-| {14}[^ ]| +step +time| +[0-9]+ +[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+$|Every received)' "$1" || true
}

# need_root WHO: fails, saying WHO needs root for its Debian roots, unless
# this runs as root.
need_root() {
    [ "$(id -u)" -eq 0 ] && return 0
    echo "$1: the Debian roots need root (debootstrap, chroot, mounts): run as root" >&2
    exit 1
}

# debian_codename: this machine's Debian release (bookworm, trixie, ...).
debian_codename() {
    sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null
}

# make_packages [LOG]: build/dist as scripts/package.sh makes it (its output
# into LOG when given). Within one run of scripts/test.sh (which sets
# PEXU_PACKAGES_RUN to a mark of its own), made once: the suites after the
# first use what it made.
make_packages() {
    local stamp="$PEXU_ROOT/build/dist/.made-by-run" log="${1:-}"
    if [ -n "${PEXU_PACKAGES_RUN:-}" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$PEXU_PACKAGES_RUN" ]; then
        say "the packages this run made are in build/dist"
        return 0
    fi
    say "make the packages (scripts/package.sh)"
    if [ -n "$log" ]; then
        bash "$PEXU_ROOT/scripts/package.sh" >"$log" 2>&1 || { tail -30 "$log"; return 1; }
    else
        bash "$PEXU_ROOT/scripts/package.sh" || return 1
    fi
    [ -z "${PEXU_PACKAGES_RUN:-}" ] || printf '%s\n' "$PEXU_PACKAGES_RUN" >"$stamp"
}
