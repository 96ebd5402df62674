# 60-packages: the .deb installed into a scratch root (sourced by
# 60-packages.sh, in its shell; $run is the ATOMS part's empty run folder).

# ---- The Debian package, in a scratch root --------------------------------------

say "the .deb in a scratch root"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The root holds no other package: dependencies are this machine's.
dpkg_root() { dpkg --root="$root" --force-script-chrootless --force-depends "$@"; }
dpkg_status=0
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || dpkg_status=$?
check "dpkg -i $(basename "$deb") (status $dpkg_status)" test "$dpkg_status" -eq 0 || cat "$work/dpkg.log"
libdir="$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
# What build/package ships: the tool in bin/, the libraries in the library
# folder.
installed_binaries=()
for file in $(read_ship_list build/package && echo "${PEXU_SHIPPED_FILES[*]}"); do
    if [ "$file" = "$PEXU_TOOL" ]; then
        installed_binaries+=("usr/bin/$file")
    else
        installed_binaries+=("${libdir#"$root"/}/$file")
    fi
done
for file in "${installed_binaries[@]}" usr/include/pexu.h \
    "${libdir#"$root"/}/pkgconfig/pexu.pc" "${libdir#"$root"/}/cmake/pexu/pexuConfig.cmake" \
    usr/share/pexu/toolbox/loader.sce usr/share/doc/libpexu/copyright usr/share/libsigrokdecode/decoders/pexu/pd.py; do
    check "installed /$file" test -e "$root/$file" || true
done
check "sigrok-cli lists the installed decoder" sh -c \
    "SIGROKDECODE_DIR='$root/usr/share/libsigrokdecode/decoders' sigrok-cli -L | grep -q '^ *pexu  *libpexu nibble bus'" || true
check "copyright names BSD-3-Clause" grep -qx "License: BSD-3-Clause" "$root/usr/share/doc/libpexu/copyright" || true
check "libpexu's SONAME is libpexu.so.0" \
    sh -c "objdump -p '$libdir/libpexu.so.0' | grep -qE 'SONAME +libpexu\.so\.0$'" || true

sim="$libdir/libpexusim.so"
# The installed pexu finds the installed libpexu through its run path.
resolved="$(ldd "$root/usr/bin/pexu" | sed -n 's/.*libpexu\.so\.0 => \([^ ]*\).*/\1/p')"
check "pexu resolves the installed libpexu ($resolved)" \
    test -n "$resolved" -a "$(readlink -f "$resolved")" = "$(readlink -f "$libdir/libpexu.so.0")" || true
(cd "$run" && PEXU_PORT_LIBRARY="$sim" "$root/usr/bin/pexu" scan >"$work/scan.out" 2>&1) || true
check "pexu scan on the simulated bus lists device 1" same_nonempty "$work/scan.expected" "$work/scan.out" ||
    cat "$work/scan.out"
# The installed recorder, beside the installed libpexu, wrapping the simulator.
(cd "$run" && PEXU_PORT_LIBRARY="$sim" "$root/usr/bin/pexu" --record scan.vcd scan >"$work/record.out" 2>&1) || true
check "pexu --record scan records through the installed recorder" \
    sh -c "grep -q 'recording of the port library $sim' '$run/scan.vcd' && cmp -s '$work/scan.out' '$work/record.out'" ||
    cat "$work/record.out"

# Where no port can be reached, doctor names the simulated bus by the path a
# user can copy, not as the run path found it (/usr/bin/../lib/...).
(cd "$run" && env -u PEXU_PORT_LIBRARY PEXU_PARPORT_DEVICE=/nonexistent "$root/usr/bin/pexu" doctor \
    >"$work/doctor.out" 2>&1) || true
check "pexu doctor names the simulated bus by its canonical path" \
    grep -qxF "  PEXU_PORT_LIBRARY=$(readlink -f "$sim")" "$work/doctor.out" || cat "$work/doctor.out"

echo "endpoint 3 reads 4660" >"$work/client.expected"
client_source="$PEXU_ROOT/tests/packages/loopback_client.c"
pc_status=0
PKG_CONFIG_PATH="$libdir/pkgconfig" sh -c \
    "cc -o '$work/client_pc' '$client_source' \$(pkg-config --cflags --libs pexu)" >"$work/pc.log" 2>&1 ||
    pc_status=$?
check "a C program builds with pkg-config --cflags --libs pexu" test "$pc_status" -eq 0 || cat "$work/pc.log"
check "pexu.pc names the licence" grep -qx "License: BSD-3-Clause" "$libdir/pkgconfig/pexu.pc" || true
if [ "$pc_status" -eq 0 ]; then
    (PEXU_PORT_LIBRARY="$sim" LD_LIBRARY_PATH="$libdir" "$work/client_pc" >"$work/client_pc.out" 2>&1) || true
    check "the pkg-config program's transactions loop back" \
        same_nonempty "$work/client.expected" "$work/client_pc.out" || cat "$work/client_pc.out"
fi

consumer="$work/consumer"
cmake_status=0
{ cmake -S "$PEXU_ROOT/tests/packages/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$root/usr" &&
    cmake --build "$consumer"; } >"$work/consumer.log" 2>&1 || cmake_status=$?
check "a C program builds with find_package(pexu) and pexu::pexu" test "$cmake_status" -eq 0 ||
    cat "$work/consumer.log"
check "the CMake package names the licence" grep -q "pexu $version, licence BSD-3-Clause" "$work/consumer.log" || true
if [ "$cmake_status" -eq 0 ]; then
    (PEXU_PORT_LIBRARY="$sim" LD_LIBRARY_PATH="$libdir" "$consumer/loopback_client" >"$work/client_cmake.out" 2>&1) || true
    check "the find_package program's transactions loop back" \
        same_nonempty "$work/client.expected" "$work/client_cmake.out" || cat "$work/client_cmake.out"
fi

# The installed toolbox links the installed libpexu through its lib/ link.
(cd "$run" && env -u PEXU_LIBRARY_DIR scilab-cli -nb -quit \
    -e "exec('$root/usr/share/pexu/toolbox/loader.sce', -1); mprintf('== linked %s\n', string(c_link('pexu_dev_fnc'))); exit(0);" \
    >"$work/deb_toolbox.log" 2>&1) || true
check "the installed toolbox links the installed libpexu" \
    sh -c "grep -qF '$root/usr/share/pexu/toolbox/lib/linux-x86_64/libpexu.so' '$work/deb_toolbox.log' &&
           grep -qx '== linked T' '$work/deb_toolbox.log'" || tail -10 "$work/deb_toolbox.log"

dpkg_root -r libpexu >"$work/dpkg-r.log" 2>&1 || cat "$work/dpkg-r.log"
remaining="$(find "$root/usr" -mindepth 1 \( -type f -o -type l \) 2>/dev/null | head -5 || true)"
check "dpkg -r leaves no file (${remaining:-none})" test -z "$remaining" || true

