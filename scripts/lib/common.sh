# Shared by the project's scripts: where things are, and how missing Debian
# packages are installed (as root) or named (otherwise).
PEXU_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PEXU_JOBS="${PEXU_JOBS:-$(nproc 2>/dev/null || echo 2)}"
source "$PEXU_ROOT/scripts/lib/mounts.sh"

# A Scilab that aborts ends with status 134 instead of hanging in its own
# signal handler (which can deadlock in malloc after heap corruption).
export SCI_DISABLE_EXCEPTION_CATCHING="${SCI_DISABLE_EXCEPTION_CATCHING:-1}"

say() { printf '== %s\n' "$*"; }

_pexu_apt_updated=0
# need_packages PKG...: install what is missing when root; otherwise say
# exactly what to install and fail.
need_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        echo "(or run this script as root, which installs them itself)" >&2
        exit 1
    fi
    if [ "$_pexu_apt_updated" -eq 0 ]; then
        say "apt-get update"
        apt-get -o DPkg::Lock::Timeout=1200 update -q >/dev/null
        _pexu_apt_updated=1
    fi
    say "installing ${missing[*]}"
    # Another install may hold the package lock (a second script, unattended
    # upgrades): wait for it rather than fail.
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -q \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# Packages every build needs: compiler, CMake, tests and benchmarks, and the
# host's block record (scicos_block4.h), help2man for the pexu man page.
PEXU_BUILD_PACKAGES=(g++ cmake make pkg-config googletest libgtest-dev libbenchmark-dev scilab-include libcli11-dev
    help2man)

# Scilab's command line with the Scicos libraries, and what its launcher
# runs on Debian 13: dpkg-architecture (dpkg-dev).
PEXU_SCILAB_PACKAGES=(scilab-cli scilab-full-bin dpkg-dev)

# cmake_configure DIR [CMAKE ARGS...]: configure quietly; show the log on failure.
cmake_configure() {
    local dir="$1"
    shift
    mkdir -p "$(dirname "$dir")"
    cmake -S "$PEXU_ROOT" -B "$dir" "$@" >"$dir.configure.log" 2>&1 || {
        cat "$dir.configure.log"
        return 1
    }
}

# configure_and_build DIR [CMAKE ARGS...]
configure_and_build() {
    cmake_configure "$@" || return 1
    cmake --build "$1" -j "$PEXU_JOBS"
}

# How scripts/test.sh configures build/main, the build the suites use.
PEXU_MAIN_OPTIONS=(-DPEXU_WERROR=ON)

# read_ship_list [BUILD]: what BUILD (default build/main) ships, as CMake
# wrote it (cmake/ship_list.cmake): sets PEXU_VERSION, PEXU_PLATFORM,
# PEXU_TOOL, PEXU_SHIPPED_FILES, PEXU_SHIPPED_NOTES, the archives' names
# PEXU_ARCHIVE_LINUX, _WIN64, _WIN32 and PEXU_DEB_NAME. Configures
# build/main first when it has not been.
read_ship_list() {
    local build="${1:-build/main}"
    if [ ! -f "$PEXU_ROOT/$build/pexu_shipped.sh" ] && [ "$build" = build/main ]; then
        cmake_configure "$PEXU_ROOT/build/main" "${PEXU_MAIN_OPTIONS[@]}" || return 1
    fi
    if [ ! -f "$PEXU_ROOT/$build/pexu_shipped.sh" ]; then
        echo "read_ship_list: $build/pexu_shipped.sh is missing: configure $build first" >&2
        return 1
    fi
    # shellcheck source=/dev/null # written by CMake
    source "$PEXU_ROOT/$build/pexu_shipped.sh"
}

# need_i386_architecture: 32-bit Wine runs only with dpkg's i386 half; add
# it when root, otherwise say how and fail.
need_i386_architecture() {
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "32-bit Wine needs the i386 architecture: sudo dpkg --add-architecture i386" >&2
        exit 1
    fi
    say "adding the i386 architecture"
    dpkg --add-architecture i386
}

# configure_windows_build ARCH: configures build/ARCH (win32 or win64) with
# its mingw-w64 toolchain, the same way for every script, so the Windows
# suite and the packages share one build each.
configure_windows_build() {
    local toolchain
    case "$1" in
    win32) toolchain=cmake/toolchain-i686-w64-mingw32.cmake ;;
    win64) toolchain=cmake/toolchain-x86_64-w64-mingw32.cmake ;;
    *) echo "configure_windows_build: no Windows build $1" >&2; return 1 ;;
    esac
    cmake_configure "build/$1" -DCMAKE_TOOLCHAIN_FILE="$PEXU_ROOT/$toolchain" \
        -DPEXU_WERROR=ON -DPEXU_BUILD_BENCHMARKS=OFF
}

# ---- Nothing a suite starts outlives it ------------------------------------
# A suite whose processes could outlive it (servers, emulators, long runs)
# calls watch_suite DIR [STOP] once, DIR being its scratch folder and STOP a
# command that ends a daemon it starts ("wineserver -k"); it starts such
# processes with start_tied (in the background) or run_tied (waiting), and
# calls end_suite from its EXIT trap. A tied process runs in a session of
# its own, listed in DIR. When the suite's process is gone, however it ended
# (SIGKILL included, when no trap runs), a watchdog outside the suite's
# process group and session ends every listed process group, runs STOP,
# unmounts what is mounted under DIR and removes DIR.
_pexu_watchdog=""
_pexu_suite_dir=""
_pexu_suite_stop=""
watch_suite() {
    _pexu_suite_dir="$1"
    _pexu_suite_stop="${2:-}"
    : >"$_pexu_suite_dir/.tied"
    # Its output goes nowhere, so it holds no pipe of the suite's open.
    setsid bash "$PEXU_ROOT/scripts/lib/suite_watchdog.sh" "$$" "$_pexu_suite_dir" "$_pexu_suite_stop" \
        </dev/null >/dev/null 2>&1 &
    _pexu_watchdog=$!
}

# start_tied COMMAND...: COMMAND in the background, tied to the suite; its
# pid in $tied_pid.
tied_pid=""
start_tied() {
    setsid "$@" &
    tied_pid=$!
    [ -z "$_pexu_suite_dir" ] || echo "$tied_pid" >>"$_pexu_suite_dir/.tied"
}

# run_tied COMMAND...: COMMAND tied to the suite, waited for; its status.
run_tied() {
    start_tied "$@"
    local status=0
    wait "$tied_pid" || status=$?
    return "$status"
}

# end_suite: what the watchdog would do, done now, and the watchdog ended.
end_suite() {
    [ -n "$_pexu_suite_dir" ] || return 0
    bash "$PEXU_ROOT/scripts/lib/suite_watchdog.sh" --now "$_pexu_suite_dir" "$_pexu_suite_stop"
    # The watchdog leads a process group of its own: it and its sleep.
    [ -n "$_pexu_watchdog" ] && kill -- "-$_pexu_watchdog" 2>/dev/null
    _pexu_suite_dir=""
    return 0
}
