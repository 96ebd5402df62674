#!/usr/bin/env bash
# The toolbox in Scilab with its GUI, on a virtual X display: the PEXU
# palette, the block help pages, each demo .zcos run from Xcos against its
# command-line twin (same console lines, same recorded table), a block's
# dialog relabelling it, each run's scope window with both curves, and a
# screenshot of Xcos with the palette, the loopback demo and its scope after
# Start, checked to be a real picture. Then a user's first run: the Linux
# ATOMS archive (scripts/package.sh) installed with ATOMS' defaults, so it
# loads at every start, a new Scilab with its GUI in which Scicos's own
# set-up and the PEXU_EP help example run, the installed demo opens beside
# the palette and the console, and Start is pressed with the mouse; the
# screenshots of that screen are the README's. Every Scilab, Java and X
# server process it starts is stopped when it ends, whatever happens
# (tests/gui/run_scilab_gui.sh).
#
# --save-screenshot also copies the first run's screenshots to
# docs/images/xcos-screenshot.png (the whole screen) and
# docs/images/xcos-console.png (Scilab's console), which the README shows.
# PEXU_WATCH_SHOT, when set, names a file for the screenshot of pexu_watch's
# figure; PEXU_LATENESS_SHOT for that of the realtime demo's lateness scope.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/toolbox.sh"
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/suites.sh"
cd "$PEXU_ROOT"

save_screenshot=0
[ "${1:-}" = "--save-screenshot" ] && save_screenshot=1

# scilab-doc: help() refuses to open any page without Scilab's own help;
# python3-xlib: the watch test closes pexu_watch's window as its close
# button would.
need_packages scilab "${PEXU_SCILAB_PACKAGES[@]}" scilab-doc xvfb xauth imagemagick procps python3-xlib

PEXU_LIBRARY_DIR="$(toolbox_library_dir 50-gui)"
export PEXU_LIBRARY_DIR
# The demos choose the simulated bus themselves when nothing is chosen.
unset PEXU_PORT_LIBRARY PEXU_SIM_CONFIG

work="$(mktemp -d)"
# Scilab runs tied to the suite: stopped however it ends (a watchdog stops
# them when the suite is killed outright).
watch_suite "$work"
# What Scilab and xvfb-run keep in TMPDIR goes with the scratch folder,
# also when they are killed before they clean up.
export TMPDIR="$work"
harness=""
# Stopping the harness makes it stop Scilab and the X server.
cleanup() {
    if [ -n "$harness" ]; then
        kill -TERM "$harness" 2>/dev/null
        wait "$harness" 2>/dev/null
    fi
    end_suite
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export PEXU_GUI_OUT="$work"
# The GUI test's harness lives with the tests, outside the shipped toolbox.
gui="$PEXU_ROOT/tests/gui"
started=$SECONDS


say "build the toolbox (scilab-cli; the GUI run builds it again, with its help)"
toolbox_build "$work/builder.log"

say "command-line twins of the demos (scilab-cli)"
twins_status=0
# Through a pipe: the markers that host() echoes between the demos and
# libpexu's console lines then keep their order (on a file, scilab-cli's
# buffered writes land over the markers).
(cd "$work" && run_tied timeout -k 5 120 scilab-cli -nb -quit -f "$gui/cli_twins.sce" 2>&1 | cat >"$work/cli.log") ||
    twins_status=$?
check "command-line demos run" test "$twins_status" -eq 0 ||
    tail -30 "$work/cli.log"

# gui_run WHAT LOG RESULTS [ENV ARGS...]: runs gui_test.sce in Scilab with
# its GUI, its environment changed by ENV ARGS (env's -u NAME, NAME=VALUE),
# then counts the script's own checks, one line each in RESULTS, each named
# after WHAT.
gui_run() {
    local what="$1" log="$2" results="$3" status=0 verdict name
    start_tied env "${@:4}" "$gui/run_scilab_gui.sh" 180 "$log" "$gui/gui_test.sce"
    harness=$tied_pid
    wait "$harness" || status=$?
    harness=""
    check "$what: the GUI session ends by itself (status $status)" test "$status" -eq 0 ||
        { grep -v '^Picked up _JAVA_OPTIONS' "$log" | tail -30 || true; }
    if [ -f "$results" ]; then
        while read -r verdict name; do
            check "$what: $name" test "$verdict" = pass || true
        done <"$results"
    else
        check "$what: the GUI script reports its checks" false || true
    fi
}

say "Scilab with its GUI under xvfb-run"
gui_run "tree" "$work/gui.log" "$work/results.txt"

# console_lines LOG SECTION: libpexu's console lines (stage lines and their
# indented details) between "== SECTION begin" and "== SECTION end" (which
# may follow the rest of a line scilab-cli has not ended yet).
console_lines() {
    sed -n "/== $2 begin\$/,/== $2 end\$/p" "$1" | grep -E '^(PEXU-IO-| {14})' || true
}

for zcos in toolbox/demos/*.zcos; do
    name="$(basename "$zcos" .zcos)"
    console_lines "$work/gui.log" "zcos $name" >"$work/$name.gui-console"
    console_lines "$work/cli.log" "cli $name" >"$work/$name.cli-console"
    check "$name.zcos prints the console lines of its command-line twin" \
        same_nonempty "$work/$name.gui-console" "$work/$name.cli-console" ||
        diff "$work/$name.cli-console" "$work/$name.gui-console" || true
    check "$name.zcos records the table of its command-line twin" \
        same_nonempty "$work/$name.csv" "$work/cli_$name/pexu_loopback.csv" ||
        diff "$work/cli_$name/pexu_loopback.csv" "$work/$name.csv" || true
done

# In the GUI mode standard output is not the console window: libpexu's lines
# reach the window too (Scilab's diary, console.txt, records what it shows),
# each as often as on standard output.
libpexu_lines() { grep -E '^(PEXU-IO-| {14}[^ ])' "$1" || true; }
libpexu_lines "$work/gui.log" >"$work/stdout.libpexu"
[ -f "$work/console.txt" ] && libpexu_lines "$work/console.txt" >"$work/window.libpexu"
check "the console window shows libpexu's lines as standard output does" \
    same_nonempty "$work/stdout.libpexu" "$work/window.libpexu" ||
    diff "$work/stdout.libpexu" "$work/window.libpexu" || true

# pixels_near SHOT COLOUR: how many pixels of the screenshot are within a
# few percent of COLOUR.
pixels_near() {
    convert "$1" -alpha off -fuzz 4% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info:
}
# The scope window of each run, from the part of the screen it covered:
# both curves, the sent signal's blue and the received one's red.
for scope_shot in "$work"/*-scope.png; do
    [ -e "$scope_shot" ] || { check "screenshots of the scope windows taken" false || true; break; }
    name="$(basename "$scope_shot" -scope.png)"
    blue="$(pixels_near "$scope_shot" '#0000ff')" red="$(pixels_near "$scope_shot" '#ff0000')"
    check "screenshot of the $name scope shows both curves (blue $blue, red $red pixels)" \
        test "$blue" -ge 150 -a "$red" -ge 150 || true
done

# The lateness scope of the demo paced by PEXU_RT: its green curve.
# PEXU_LATENESS_SHOT, when set, names a file for a copy of it.
for lateness_shot in "$work"/*-lateness.png; do
    [ -e "$lateness_shot" ] || { check "screenshot of the realtime demo's lateness scope taken" false || true; break; }
    green="$(pixels_near "$lateness_shot" '#00ff00')"
    check "screenshot of the $(basename "$lateness_shot" -lateness.png) lateness scope shows its curve (green $green pixels)" \
        test "$green" -ge 150 || true
    [ -n "${PEXU_LATENESS_SHOT:-}" ] && cp "$lateness_shot" "$PEXU_LATENESS_SHOT"
done

# pexu_watch's figure while it ran: its blue curve of the counter.
watch_shot="$work/watch.png"
if [ -s "$watch_shot" ]; then
    blue="$(pixels_near "$watch_shot" '#0000ff')"
    check "screenshot of pexu_watch's figure shows its curve (blue $blue pixels)" test "$blue" -ge 150 || true
    [ -n "${PEXU_WATCH_SHOT:-}" ] && cp "$watch_shot" "$PEXU_WATCH_SHOT"
else
    check "screenshot of pexu_watch's figure taken" false || cat "$work/watch-closer.log" 2>/dev/null || true
fi

shot="$work/shot.png"
if [ -s "$shot" ]; then
    size="$(identify -format '%wx%h' "$shot")"
    deviation="$(convert "$shot" -colorspace gray -format '%[fx:standard_deviation]' info:)"
    echo "screenshot $size, grey-level standard deviation $deviation"
    check "screenshot covers the virtual screen (1280x720)" test "$size" = 1280x720 || true
    check "screenshot is a picture, not a blank screen" \
        awk -v d="$deviation" 'BEGIN { exit !(d > 0.1) }' || true
    # The register blue of every PEXU icon, the orange arrow of the writing
    # endpoint (palette and diagram) and the green one of the reading
    # endpoint (diagram only).
    for colour in '#1f4e79' '#e07000' '#2e9e3a'; do
        count="$(pixels_near "$shot" "$colour")"
        check "screenshot shows the PEXU icons' $colour ($count pixels)" test "$count" -ge 100 || true
    done
    # The endpoint block whose dialog the GUI script answered now sends to
    # its device: one reading (green) icon fewer, one sending (orange) more.
    after="$work/after-dialog.png"
    if [ -s "$after" ]; then
        green_before="$(pixels_near "$shot" '#2e9e3a')" green_after="$(pixels_near "$after" '#2e9e3a')"
        orange_before="$(pixels_near "$shot" '#e07000')" orange_after="$(pixels_near "$after" '#e07000')"
        check "after its dialog the endpoint block shows the sending icon (green $green_before -> $green_after, orange $orange_before -> $orange_after pixels)" \
            test "$green_after" -lt "$green_before" -a "$orange_after" -gt "$orange_before" || true
    else
        check "screenshot after the block dialog taken" false || true
    fi
else
    check "screenshot taken" false || true
fi

say "first run: the ATOMS archive installed with ATOMS' defaults, a new Scilab with its GUI"
# PEXU_LINUX_ARCHIVE names an archive made elsewhere (65-trixie gives this
# one the archive made outside its root); else scripts/package.sh makes it.
archive="${PEXU_LINUX_ARCHIVE:-}"
if [ -z "$archive" ]; then
    make_packages "$work/package.log"
    read_ship_list
    archive="$PEXU_ROOT/build/dist/$PEXU_ARCHIVE_LINUX"
fi
first="$work/first"
mkdir -p "$first/home" "$first/out"
install_status=0
(cd "$first" && HOME="$first/home" timeout -k 5 120 scilab-cli -nb -quit -e "
    atomsSetConfig('offLine', 'True');
    atomsInstall('$archive', 'user');
    exit(bool2s(~atomsIsInstalled('pexu')));" >"$first/install.log" 2>&1) || install_status=$?
check "atomsInstall of the Linux archive (status $install_status)" test "$install_status" -eq 0 ||
    tail -20 "$first/install.log"
# Nothing of the source tree: the installed toolbox finds its own libpexu.
gui_run "first run" "$first/gui.log" "$first/out/results.txt" -u PEXU_LIBRARY_DIR PEXU_GUI_OUT="$first/out" \
    PEXU_GUI_FIRST_RUN=1 PEXU_GUI_HOME="$first/home" PEXU_GUI_SCREEN=1920x1080
libpexu_lines "$first/gui.log" >"$first/stdout.libpexu"
[ -f "$first/out/console.txt" ] && libpexu_lines "$first/out/console.txt" >"$first/window.libpexu"
check "first run: the console window shows the run's console lines as the terminal does" \
    sh -c "grep -qx 'PEXU-IO-Init: Port 888, CS1, Device 1' '$first/stdout.libpexu' &&
           cmp -s '$first/stdout.libpexu' '$first/window.libpexu'" || true
first_shot="$first/out/first-run.png"
if [ -s "$first_shot" ]; then
    check "first-run screenshot covers the virtual screen (1920x1080)" \
        test "$(identify -format '%wx%h' "$first_shot")" = 1920x1080 || true
    scope_shot="$first/out/first-scope.png"
    blue="$(pixels_near "$scope_shot" '#0000ff')" red="$(pixels_near "$scope_shot" '#ff0000')"
    check "first run: the scope beside the diagram shows both curves (blue $blue, red $red pixels)" \
        test "$blue" -ge 150 -a "$red" -ge 150 || true
    for colour in '#1f4e79' '#e07000' '#2e9e3a'; do
        count="$(pixels_near "$first/out/first-diagram.png" "$colour")"
        check "first run: the diagram shows the PEXU icons' $colour ($count pixels)" test "$count" -ge 100 || true
    done
    if [ "$save_screenshot" -eq 1 ]; then
        mkdir -p docs/images
        cp "$first_shot" docs/images/xcos-screenshot.png
        cp "$first/out/first-console.png" docs/images/xcos-console.png
        echo "saved docs/images/xcos-screenshot.png and docs/images/xcos-console.png"
    fi
else
    check "first-run screenshot taken" false || true
fi
# A first run that stopped before Start leaves the screen as it was then,
# kept past the scratch folder to show why.
if [ -s "$first/out/first-failed.png" ]; then
    mkdir -p build
    cp "$first/out/first-failed.png" build/gui-first-failed.png
    echo "the screen when the first run stopped: build/gui-first-failed.png"
fi

if [ "$failed" -ne 0 ] && [ -s "$work/console.txt" ]; then
    echo "-- end of Scilab's console window --"
    tail -30 "$work/console.txt"
fi
echo "GUI suite took $((SECONDS - started)) s"
checks_summary
