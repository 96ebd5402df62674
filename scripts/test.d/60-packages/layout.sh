# 60-packages: the archives' layout and every shipped ELF file (sourced by
# 60-packages.sh, in its shell: $work, the archives, check).

# ---- Layout of the ATOMS archives ---------------------------------------------

# Only the source tree has it (toolbox/etc): it points the tree's toolbox at
# build/main/bin; a package's toolbox must not look there.
tree_record_name=development_library_dir
check "the source tree's toolbox has etc/$tree_record_name" test -f "toolbox/etc/$tree_record_name" || true

# What every archive holds: the toolbox as ATOMS installs and loads it
# (DESCRIPTION and loader.sce at the top of one folder), its macros, the
# palette's saved blocks and loader, the help, the demos, the licence and
# the documents the help pages point at.
toolbox_entries=(DESCRIPTION LICENSE loader.sce unloader.sce etc/pexu.start etc/pexu.quit
    macros/lib macros/PEXU_DEV.bin macros/PEXU_EP.bin macros/loader_pal.sce
    images/h5/PEXU_DEV.sod images/h5/PEXU_EP.sod jar/scilab_en_US_help.jar
    demos/pexu_loopback.dem.sce demos/pexu.dem.gateway.sce sigrok/pexu/pd.py
    docs/bench-debugging.md docs/recording.md docs/recorder-sample.vcd)
# archive | its lib folder | the files there | the file format of its binaries
# lib_layout BUILD [FILE...]: "its lib folder|its files" as BUILD ships
# them (read_ship_list), with FILEs added.
lib_layout() {
    (
        read_ship_list "$1" >&2 && shift
        echo "$PEXU_PLATFORM|${PEXU_SHIPPED_FILES[*]}${*:+ $*}"
    )
}
layouts=("$linux_archive|$(lib_layout build/main)|elf64-x86-64")
[ -n "$linux_only" ] || layouts+=(
    "$win64_archive|$(lib_layout build/win64 README.txt)|pei-x86-64"
    "$win32_archive|$(lib_layout build/win32 README.txt)|pei-i386"
)
for layout in "${layouts[@]}"; do
    IFS='|' read -r archive platform files format <<<"$layout"
    name="$(basename "$archive")"
    listing="$work/$name.list"
    cmake -E tar tf "$archive" | sed 's|/$||' | sort >"$listing"
    missing=()
    for entry in "${toolbox_entries[@]}"; do
        grep -qxF "pexu/$entry" "$listing" || missing+=("$entry")
    done
    for file in $files; do
        grep -qxF "pexu/lib/$platform/$file" "$listing" || missing+=("lib/$platform/$file")
    done
    check "$name holds the toolbox and lib/$platform (missing: ${missing[*]:-none})" \
        test ${#missing[@]} -eq 0 || true
    others="$(grep -E '^pexu/lib/[^/]+$' "$listing" | grep -vxF "pexu/lib/$platform" || true)"
    check "$name has no other lib folder (${others:-none})" test -z "$others" || true
    outside="$(grep -vE '^pexu(/|$)' "$listing" || true)"
    check "$name holds one folder, pexu (${outside:-nothing else})" test -z "$outside" || true
    # The port-access DLL is the user's to fetch; the stand-ins carry host
    # and port DLL names and must never travel.
    foreign="$(grep -iE '/(inpout32|inpoutx64|LibScilab|scicos|scicos-cli)\.dll$' "$listing" || true)"
    check "$name ships no third-party or stand-in DLL (${foreign:-none})" test -z "$foreign" || true
    # The source tree's pointer at its own build folder stays in the tree.
    tree_record="$(grep -E "/$tree_record_name\$" "$listing" || true)"
    check "$name leaves out the source tree's $tree_record_name (${tree_record:-none})" \
        test -z "$tree_record" || true

    extracted="$work/layout-${platform}"
    mkdir -p "$extracted"
    (cd "$extracted" && cmake -E tar xf "$archive")
    case "$format" in
    elf*) objdump=objdump ;;
    pei-x86-64) objdump=x86_64-w64-mingw32-objdump ;;
    pei-i386) objdump=i686-w64-mingw32-objdump ;;
    esac
    for file in $files; do
        [ "$file" = README.txt ] && continue
        found="$("$objdump" -f "$extracted/pexu/lib/$platform/$file" 2>/dev/null |
            sed -n 's/.*file format //p')"
        check "$name: lib/$platform/$file is $format ($found)" test "$found" = "$format" || true
    done
done
# The Linux archive's tool runs from its folder, with the libpexu beside it.
linux_lib="$work/layout-linux-x86_64/pexu/lib/linux-x86_64"
(cd "$work" && PEXU_PORT_LIBRARY="$linux_lib/libpexusim.so" "$linux_lib/pexu" scan >"$work/linux_scan.out" 2>&1) || true
check "the Linux archive's pexu scan finds the simulated device" \
    same_nonempty "$work/scan.expected" "$work/linux_scan.out" || cat "$work/linux_scan.out"
# The 32-bit archive says for which Scilab releases it is.
[ -n "$linux_only" ] || check "the 32-bit Windows archive's README says 32-bit Scilab ends with 2023.x" \
    grep -q "32-bit Windows Scilab ends with 2023.x" "$work/layout-windows-x86/pexu/lib/windows-x86/README.txt" || true
# Each Windows README names every file beside it, at the start of a line.
for platform in windows-x64 windows-x86; do
    [ -z "$linux_only" ] || break
    folder="$work/layout-$platform/pexu/lib/$platform"
    unnamed=()
    for file in "$folder"/*; do
        name="$(basename "$file")"
        [ "$name" = README.txt ] || grep -q "^$name " "$folder/README.txt" || unnamed+=("$name")
    done
    check "the $platform README names every file of its folder (unnamed: ${unnamed[*]:-none})" \
        test ${#unnamed[@]} -eq 0 || true
done

# ---- Every ELF file of every package: run paths and symbol versions ------------

# The Linux archive, the .deb and a `cmake --install` tree: each run path
# entry relative to $ORIGIN, no C++ runtime of the system's
# (tests/check_shipped_elf.sh says what is checked). The archive's files,
# built in the Debian 11 root, also need no glibc newer than 2.31; the
# .deb is made for this machine.
say "ELF files of the Linux packages"
elf_files() { # elf_files DIR: the regular files under DIR that are ELF files
    find "$1" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' sh {} \; -print | sort
}
shipped_elf_checks=("Linux archive|$work/layout-linux-x86_64|--glibc-max 2.31")
# The .deb and the installed tree come from build/package, made here.
if [ -n "${deb:-}" ]; then
    deb_files="$work/deb-files"
    installed_tree="$work/installed-tree"
    dpkg-deb -x "$deb" "$deb_files"
    cmake --install build/package --prefix "$installed_tree" >"$work/installed-tree.log" 2>&1 ||
        cat "$work/installed-tree.log"
    shipped_elf_checks+=(".deb|$deb_files|" "cmake --install|$installed_tree|")
fi
for shipped in ".deb|${deb_files:-}" "cmake --install|${installed_tree:-}"; do
    IFS='|' read -r package tree <<<"$shipped"
    [ -n "$tree" ] || continue
    tree_record="$(find "$tree" -name "$tree_record_name")"
    check "$package leaves out the source tree's $tree_record_name (${tree_record:-none})" \
        test -z "$tree_record" || true
done
for shipped in "${shipped_elf_checks[@]}"; do
    IFS='|' read -r package tree options <<<"$shipped"
    files="$(elf_files "$tree")"
    check "$package holds ELF files ($(echo "$files" | grep -c . || true))" test -n "$files" || true
    for file in $files; do
        faults=0
        # shellcheck disable=SC2086 # the options are words
        sh tests/check_shipped_elf.sh $options "$file" >"$work/elf.out" 2>&1 || faults=$?
        check "$package: ${file#"$tree"/} has \$ORIGIN run paths and no newer symbol versions" \
            test "$faults" -eq 0 || cat "$work/elf.out"
    done
done

