# 60-packages: the toolbox's builder without libpexu, and the Linux archive
# with ATOMS in Scilab (sourced by 60-packages.sh, in its shell).

# ---- The toolbox's builder where libpexu is absent -------------------------------

# The help needs Scilab's Java side (scilab-adv-cli, on a virtual display).
# From Scilab 2024.1 tbx_build_help first runs etc/pexu.start in a child
# Scilab; the second step here does the same in one Scilab: the start script
# must name the missing libpexu and let the help build go on.
say "toolbox builder without libpexu (scilab-adv-cli under xvfb-run)"
helpcheck="$work/helpcheck"
mkdir -p "$helpcheck/empty" "$helpcheck/home"
cp -r toolbox "$helpcheck/pexu"
rm -rf "$helpcheck/pexu/jar" "$helpcheck/pexu/lib"
jar="$helpcheck/pexu/jar/scilab_en_US_help.jar"
help_status=0
# The copy lies outside the tree: the macro build finds libpexu's table of
# setting ranges by name.
(cd "$helpcheck" && HOME="$helpcheck/home" PEXU_LIBRARY_DIR="$helpcheck/empty" \
    PEXU_SETTING_RANGES_HEADER="$PEXU_ROOT/src/pexu_setting_ranges.h" timeout -k 5 180 \
    xvfb-run -a scilab-adv-cli -nb -quit -e "
    exec('$helpcheck/pexu/builder.sce', -1);
    mprintf('== help jar after builder: %s\n', string(isfile('$jar')));
    deletefile('$jar');
    exec('$helpcheck/pexu/etc/pexu.start', -1);
    tbx_build_help('pexu', '$helpcheck/pexu/help/en_US');
    mprintf('== help jar after start script: %s\n', string(isfile('$jar')));
    exit(0);" >"$helpcheck/log" 2>&1) || help_status=$?
check "builder and start script run without libpexu (status $help_status)" test "$help_status" -eq 0 ||
    grep -v '^Picked up' "$helpcheck/log" | tail -20
check "the builder builds the help jar without libpexu" grep -qx '== help jar after builder: T' "$helpcheck/log" || true
check "the help builds after the start script ran without libpexu" \
    grep -qx '== help jar after start script: T' "$helpcheck/log" || true
# From 2024.1 the help builder's child Scilabs start the toolbox too, each
# printing its own lines: one line per start.
missing_lines="$(grep -c "$helpcheck/empty/libpexu.so not found" "$helpcheck/log" || true)"
starts="$(grep -c "^Start pexu toolbox" "$helpcheck/log" || true)"
check "the start script names the missing libpexu in one line at each start ($missing_lines lines, $starts starts)" \
    test "$missing_lines" -eq "$starts" -a "$starts" -ge 1 || true
check "the start script still loads macros, help and demos" \
    sh -c "grep -q 'Load macros' '$helpcheck/log' && grep -q 'Load help' '$helpcheck/log' && grep -q 'Load demos' '$helpcheck/log'" || true

# ---- Linux archive in Scilab: atomsInstall, atomsLoad, demo, atomsRemove ------

say "Linux archive with ATOMS in scilab-cli (fresh SCIHOME)"
# The demo from the source tree: the reference for console lines and table.
reference="$work/reference"
mkdir -p "$reference"
toolbox_build "$work/builder.log"
reference_libraries="$PEXU_ROOT/build/package/bin"
[ -z "$linux_only" ] || reference_libraries="$(toolbox_library_dir 60-packages)"
(cd "$reference" && unset PEXU_PORT_LIBRARY PEXU_SIM_CONFIG && export PEXU_LIBRARY_DIR="$reference_libraries" &&
    toolbox_run_scripts "$PEXU_ROOT/toolbox/demos/pexu_loopback.dem.sce" >"$reference/stdout.txt" 2>&1) ||
    { cat "$reference/stdout.txt"; exit 1; }

# A fresh HOME gives Scilab a fresh SCIHOME; the run folder is empty.
atoms_home="$work/home"
run="$work/run"
mkdir -p "$atoms_home" "$run"
# atoms_scilab [SCILAB] SCRIPT: a new Scilab (scilab-cli, or the command
# given) in the run folder, nothing of ours set.
atoms_scilab() {
    local scilab=(scilab-cli)
    if [ $# -gt 1 ]; then
        read -r -a scilab <<<"$1"
        shift
    fi
    (cd "$run" && env -u PEXU_LIBRARY_DIR -u PEXU_PORT_LIBRARY -u PEXU_SIM_CONFIG HOME="$atoms_home" \
        timeout -k 5 120 "${scilab[@]}" -nb -quit -e "try
            $1
        catch
            mprintf('host script failed: %s\n', lasterror());
            exit(1);
        end
        exit(0);" 2>&1)
}
# Installed as the README says, with ATOMS' defaults: loaded at every start
# from now on. No repository is reachable offline.
install_status=0
atoms_scilab "
    mprintf('== SCIHOME %s\n', SCIHOME);
    atomsSetConfig('offLine', 'True');
    installed = atomsInstall('$linux_archive', 'user');
    mprintf('== installed %s %s in %s\n', installed(1), installed(2), atomsGetInstalledPath('pexu'));
    mprintf('== loaded at start %s\n', string(or(atomsAutoloadList()(:, 1) == 'pexu')));
" >"$work/install.log" || install_status=$?
check "atomsInstall (status $install_status)" test "$install_status" -eq 0 || tail -30 "$work/install.log"
scihome="$(sed -n 's/^== SCIHOME //p' "$work/install.log")"
check "SCIHOME is inside the fresh HOME ($scihome)" test -n "$scihome" -a "${scihome#"$atoms_home"/}" != "$scihome" || true
check "installed as pexu $version" grep -q "^== installed pexu $version in " "$work/install.log" || true
check "installed to load at every start" grep -qx '== loaded at start T' "$work/install.log" || true

# A new Scilab loads the toolbox while it starts, then protects what is
# defined: Scicos's own set-up (which xcos() and user scripts run) must
# still work, and then the installed demo.
atoms_status=0
atoms_scilab "
    mprintf('== loaded at start %s, defined %s\n', string(atomsIsLoaded('pexu')), string(isdef('pexulib')));
    loadXcosLibs(); loadScicos();
    mprintf('== Scicos block libraries loaded: %s\n', string(isdef('Sourceslib')));
    pexu_internalslib = lib(atomsGetLoadedPath('pexu') + '/macros/internals');
    mprintf('== libpexu from %s\n', pexu_library_dir());
    exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);
" >"$work/atoms.log" || atoms_status=$?
check "a new Scilab: loadXcosLibs(), loadScicos() and the installed demo run (status $atoms_status)" \
    test "$atoms_status" -eq 0 || tail -30 "$work/atoms.log"
check "the toolbox was loaded at start" grep -qx '== loaded at start T, defined T' "$work/atoms.log" || true
check "loadXcosLibs() after the start loads Scicos's blocks" \
    grep -qx '== Scicos block libraries loaded: T' "$work/atoms.log" || true
library_dir="$(sed -n 's/^== libpexu from //p' "$work/atoms.log")"
check "libpexu linked from the installed toolbox ($library_dir)" \
    test -n "$library_dir" -a "$library_dir" = "$scihome/atoms/pexu/$version/lib/linux-x86_64" || true

demo_lines "$reference/stdout.txt" >"$work/reference.lines"
demo_lines "$work/atoms.log" >"$work/atoms.lines"
check "the installed demo prints the console lines and table of the demo ($(wc -l <"$work/atoms.lines") lines)" \
    same_nonempty "$work/reference.lines" "$work/atoms.lines" ||
    diff "$work/reference.lines" "$work/atoms.lines" || true
check "the table has 20 steps" test "$(grep -cE '^ +[0-9]+ +[0-9.]+ ' "$work/atoms.lines")" -eq 20 || true
# The demo's outputs go to its own folder in Scilab's TMPDIR, never into the
# folder Scilab runs in.
check "the demo wrote its table into its own folder" \
    grep -qE '^Table written to .*/pexu_demo/pexu_loopback\.csv$' "$work/atoms.log" || true
check "the demo left the run folder empty ($(ls -A "$run" | tr '\n' ' '))" test -z "$(ls -A "$run")" || true

# The PEXU_EP help page's example, as a user pastes it into a new Scilab.
example="$(sed -n '/<programlisting role="example"><!\[CDATA\[/,/\]\]>/p' toolbox/help/en_US/PEXU_EP.xml |
    sed '1d;$d')"
example_status=0
atoms_scilab "
    $example
    mprintf('== counter %s\n', strcat(string(counter.values'), ' '));
" >"$work/example.log" || example_status=$?
check "the PEXU_EP help example runs in a new Scilab (status $example_status)" test "$example_status" -eq 0 ||
    tail -20 "$work/example.log"
check "the help example reads the counter 0 to 4" grep -qx '== counter 0 1 2 3 4' "$work/example.log" || true

# Sessions that ran the installed demo with its scope and plot must end by
# themselves, every time (an exit fault of Scilab 6.1.1 showed only in some
# runs: docs/scilab-toolbox.md). With graphics: Scilab with Java on a
# virtual display, whose Mesa needs MESA_GL_VERSION_OVERRIDE to draw.
exits=()
for session in 1 2 3 4 5 6 7 8 9 10; do
    status=0
    MESA_GL_VERSION_OVERRIDE=3.0 atoms_scilab "xvfb-run -a scilab-adv-cli" "
        exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);
    " >"$work/exit$session.log" || status=$?
    grep -q '^Plot written to ' "$work/exit$session.log" || status="$status(no plot)"
    exits+=("$status")
done
check "10 sessions with the demo's scope and plot each exit with 0 (${exits[*]})" \
    test "${exits[*]}" = "0 0 0 0 0 0 0 0 0 0" || tail -20 "$work/exit1.log"
# Without the override the display cannot draw: the demo says so, runs
# without graphics and the session ends.
status=0
(unset MESA_GL_VERSION_OVERRIDE && atoms_scilab "xvfb-run -a scilab-adv-cli" "
    exec(atomsGetLoadedPath('pexu') + '/demos/pexu_loopback.dem.sce', -1);") \
    >"$work/nogl.log" || status=$?
# Debian 13's Mesa draws without the override: there is no such case there.
if [ "$status" -eq 0 ] && grep -q '^Plot written to ' "$work/nogl.log"; then
    echo "skip: this display draws without MESA_GL_VERSION_OVERRIDE, so there is no display that cannot draw"
else
    check "where the display cannot draw, the demo says so and the session ends (status $status)" \
        sh -c "test '$status' -eq 0 && grep -q 'no OpenGL compatibility profile' '$work/nogl.log'" ||
        tail -20 "$work/nogl.log"
fi

# Removed in a session that loaded it at start, ATOMS removes it at the
# next start and keeps the archive it installed from in atoms/archives.
remove_status=0
atoms_scilab "
    atomsSetConfig('offLine', 'True');
    atomsRemove('pexu', 'user', %T);
" >"$work/remove.log" || remove_status=$?
check "atomsRemove of the loaded toolbox defers to the next start (status $remove_status)" \
    grep -q 'It will be removed at next Scilab start' "$work/remove.log" || tail -20 "$work/remove.log"
atoms_scilab "mprintf('== installed now %s\n', string(atomsIsInstalled('pexu')));" >"$work/removed.log" || true
check "the next start removes it" grep -qx '== installed now F' "$work/removed.log" || tail -20 "$work/removed.log"
# Nothing named pexu, and no file that mentions it, in SCIHOME but that
# archive.
kept="$scihome/atoms/archives/$(basename "$linux_archive")"
check "ATOMS keeps the archive in atoms/archives" test -f "$kept" || true
left="$( (find "$scihome" -iname '*pexu*'; grep -rlis pexu "$scihome" --exclude=history || true) |
    { grep -vxF "$kept" || true; } | sort -u)"
check "nothing else of pexu is left in SCIHOME (${left:-nothing})" test -z "$left" || true

