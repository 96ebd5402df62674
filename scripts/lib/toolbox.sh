# Shared by the scripts that run the Scilab toolbox (source after common.sh).

# toolbox_library_dir WHO: prints the folder that holds the libraries
# build/main ships (libpexu, libpexucall, the simulated bus, ...:
# read_ship_list) in PEXU_LIBRARY_DIR, else build/main/bin, and fails,
# naming WHO, when one is missing.
toolbox_library_dir() {
    local who="$1" dir="${PEXU_LIBRARY_DIR:-$PEXU_ROOT/build/main/bin}" library
    read_ship_list >&2 || return 1
    for library in "${PEXU_SHIPPED_FILES[@]}"; do
        [ "$library" = "$PEXU_TOOL" ] && continue
        if [ ! -f "$dir/$library" ]; then
            echo "$who: $dir/$library is missing: build build/main first (scripts/demo.sh or scripts/test.sh does)" >&2
            return 1
        fi
    done
    printf '%s\n' "$dir"
}

# toolbox_build LOG: runs toolbox/builder.sce in scilab-cli; shows LOG and
# fails when it fails.
toolbox_build() {
    local log="$1"
    # exit(0), which an error in the builder never reaches: Scilab 2024.1
    # ends a -quit session that defined a block holding a diagram (PEXU_RT,
    # as Scilab's own CLOCK_c) with status 255.
    scilab-cli -nb -quit -e "exec('$PEXU_ROOT/toolbox/builder.sce', -1); exit(0);" >"$log" 2>&1 || {
        cat "$log"
        return 1
    }
}

# toolbox_run_scripts SCRIPT...: loads the toolbox in scilab-cli, in the
# current folder, and runs each Scilab script; an error exits with status 1.
toolbox_run_scripts() {
    local commands="exec('$PEXU_ROOT/toolbox/loader.sce', -1);" script
    for script in "$@"; do
        commands+=" exec('$script', -1);"
    done
    scilab-cli -nb -quit -e "
        try
            $commands
        catch
            mprintf('%s\n', lasterror());
            exit(1);
        end
        exit(0);"
}
