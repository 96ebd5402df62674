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

# toolbox_bench WORK BLOCK_SOURCE VARIABLE SCRIPT: what the toolbox
# benchmarks share. Builds the toolbox in WORK and the benchmark's own C
# block BLOCK_SOURCE into a library there, then runs the Scilab script
# SCRIPT in scilab-cli in WORK with the libraries of toolbox_library_dir and
# VARIABLE naming the block's library; its output goes to WORK/bench.log,
# shown when the run fails.
toolbox_bench() {
    local work="$1" block_source="$2" variable="$3" script="$4" library_dir
    library_dir="$(toolbox_library_dir "$(basename "$0" .sh)")" || return 1
    local block_library
    block_library="$work/lib$(basename "$block_source" .c).so"
    (cd "$work" && toolbox_build "$work/builder.log") || return 1
    gcc -O2 -shared -fPIC -I/usr/include/scilab -o "$block_library" "$block_source" || return 1
    (cd "$work" && export PEXU_LIBRARY_DIR="$library_dir" "$variable=$block_library" &&
        toolbox_run_scripts "$script" >"$work/bench.log" 2>&1) || {
        cat "$work/bench.log"
        return 1
    }
}
