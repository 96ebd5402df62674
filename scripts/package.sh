#!/usr/bin/env bash
# Makes every package of libpexu into build/dist:
#   pexu_V.bin.x86_64.linux.tar.gz                    ATOMS archive, Linux x86-64
#   pexu_V.bin.x64.windows.zip                        ATOMS archive, 64-bit Windows Scilab
#   pexu_V.bin.x86.windows.scilab-6.1-to-2023.zip     ATOMS archive, 32-bit Windows Scilab
#                                                     (Scilab has no 32-bit Windows release from 2024.0)
#   libpexu_V_amd64.deb                               Debian package (CPack)
# Each archive holds the toolbox with its macros, help and palette built
# and, in lib/<platform>, what `cmake --install --component Runtime`
# installs: libpexu, libpexucall, the simulated bus, the recorder, the
# hardware backend where there is one, and the pexu tool (cmake/install.cmake
# lists them; each build's pexu_shipped.sh names them, the version and the
# packages).
# No third-party port-access DLL is shipped. Installs missing Debian
# packages when run as root.
#
# The Linux archive's binaries are built in a Debian 11 root, so they need
# only glibc 2.31 (Debian 11, Ubuntu 20.04 and newer); they carry their C++
# runtime inside, so a Scilab that brings its own older one loads them too.
# Making that root takes root.
#
# Builds: build/package (Linux, Release, with the toolbox: the toolbox and
# the .deb, made for this machine), build/bullseye (in the Debian 11 root:
# the Linux archive's binaries), and the Windows suite's build/win32 and
# build/win64 (only the targets packaged here).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/debian_root.sh"
source "$(dirname "$0")/lib/bullseye.sh"
cd "$PEXU_ROOT"

if [ "$(id -u)" -ne 0 ]; then
    echo "package: the Linux archive is built in a Debian 11 root (debootstrap, chroot): run as root" >&2
    exit 1
fi

# file: CPack's Debian generator reads the shipped files' types with it.
need_packages "${PEXU_BUILD_PACKAGES[@]}" scilab scilab-cli scilab-full-bin xvfb xauth dpkg-dev file \
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix

dist=build/dist
stage="$dist/stage"
rm -rf "$dist"
mkdir -p "$stage"

say "Linux: build/package (libpexu, port libraries, pexu, the toolbox with its help)"
cmake_configure build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DPEXU_WERROR=ON -DPEXU_BUILD_TESTS=OFF -DPEXU_BUILD_BENCHMARKS=OFF -DPEXU_BUILD_TOOLBOX=ON
cmake --build build/package -j "$PEXU_JOBS" >build/package.build.log 2>&1 || {
    cat build/package.build.log
    exit 1
}
toolbox=build/package/toolbox/pexu
# The version and the packages' names (CMake checked the toolbox's version).
read_ship_list build/package

linux_platform="linux-$(uname -m)"
say "Linux archive's binaries: build/bullseye in the Debian 11 root"
bullseye_build_binaries build/bullseye "lib/$linux_platform"

# Configured as the Windows suite configures them, so both share the builds.
for arch in win32 win64; do
    say "$arch: the shipped DLLs and pexu.exe"
    configure_windows_build "$arch"
    cmake --build "build/$arch" -j "$PEXU_JOBS" --target pexu_binaries >"build/$arch.package.log" 2>&1 || {
        cat "build/$arch.package.log"
        exit 1
    }
done

# stage_toolbox NAME: a copy of the built toolbox as NAME/pexu, the folder
# an ATOMS archive holds.
stage_toolbox() {
    mkdir -p "$stage/$1"
    cp -a "$toolbox" "$stage/$1/pexu"
    # The sigrok decoder, for SIGROKDECODE_DIR=<toolbox>/sigrok.
    mkdir "$stage/$1/pexu/sigrok" && cp -a tools/sigrok/pexu "$stage/$1/pexu/sigrok/"
    # The documents the help pages send users to, with the recording that
    # bench-debugging.md replays and decodes beside them (its links are
    # relative, so the folder goes whole).
    cp -a docs "$stage/$1/pexu/docs" && cp tests/sigrok/recorder-sample.vcd "$stage/$1/pexu/docs/"
}

# Linux: installed from build/bullseye straight into the toolbox's
# lib/linux-x86_64 (libpexu under its SONAME with the name the toolbox
# links beside it), as they are built: their run paths are the build's.
stage_toolbox linux
linux_lib="$stage/linux/pexu/lib/$linux_platform"
bullseye_run "$PEXU_ROOT" cmake --install build/bullseye --component Runtime \
    --prefix "$PEXU_ROOT/$stage/linux/pexu" >build/bullseye.install.log 2>&1 || {
    cat build/bullseye.install.log
    exit 1
}
find "$linux_lib" -type f -exec strip --strip-unneeded {} +

# windows_readme ARCH BITS PORT_DLL: what the Windows archives' lib folder
# says; its list of files is the one build/ARCH ships.
windows_readme() {
    local note
    cat <<TEXT
libpexu for $2-bit Windows Scilab
=================================

TEXT
    (
        read_ship_list "build/$1"
        for note in "${PEXU_SHIPPED_NOTES[@]}"; do printf '%-14s %s\n' "${note%%|*}" "${note#*|}"; done
    )
    cat <<TEXT

The port-access DLL is not included: get $3 from its publisher and put it
in this folder, beside libpexu.dll, or in System32 (SysWOW64 for the 32-bit
DLL on 64-bit Windows), as its installer does; or set PEXU_PORT_LIBRARY to
its full path. The folder Scilab works in is never searched. It installs
its kernel driver on first use, which needs administrator rights once.

A 64-bit Scilab links only the 64-bit DLLs, a 32-bit Scilab only the 32-bit
ones. 32-bit Windows Scilab ends with 2023.x (there is no 32-bit Windows
release from 2024.0): the 32-bit archive is for Scilab 6.1 to 2023.x.
TEXT
}

# stage_windows ARCH FOLDER BITS PORT_DLL STRIP
stage_windows() {
    stage_toolbox "$1"
    local lib="$stage/$1/pexu/lib/$2" installed="$stage/$1.installed" file
    cmake --install "build/$1" --component Runtime --prefix "$PEXU_ROOT/$installed" \
        >"build/$1.install.log" 2>&1 || {
        cat "build/$1.install.log"
        exit 1
    }
    mkdir -p "$lib"
    for file in "$installed"/bin/*; do
        cp "$file" "$lib/"
        "$5" --strip-unneeded "$lib/$(basename "$file")"
    done
    windows_readme "$1" "$3" "$4" | sed 's/$/\r/' >"$lib/README.txt"
}
stage_windows win64 windows-x64 64 inpoutx64.dll x86_64-w64-mingw32-strip
stage_windows win32 windows-x86 32 inpout32.dll i686-w64-mingw32-strip

say "ATOMS archives"
(cd "$stage/linux" && tar -czf "../../$PEXU_ARCHIVE_LINUX" pexu)
(cd "$stage/win64" && cmake -E tar cf "../../$PEXU_ARCHIVE_WIN64" --format=zip pexu)
(cd "$stage/win32" && cmake -E tar cf "../../$PEXU_ARCHIVE_WIN32" --format=zip pexu)

say "Debian package"
(cd build/package && cpack -G DEB -B "$PEXU_ROOT/$dist/cpack" >"$PEXU_ROOT/$dist/cpack.log" 2>&1) || {
    cat "$dist/cpack.log"
    exit 1
}
mv "$dist"/cpack/*.deb "$dist/"
rm -rf "$dist/cpack" "$stage"

say "in $dist"
(cd "$dist" && ls -l --time-style=+ ./*.tar.gz ./*.zip ./*.deb | awk '{ printf "%10d  %s\n", $5, substr($NF, 3) }')
