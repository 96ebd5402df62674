#!/usr/bin/env bash
# run_scilab_gui.sh SECONDS LOG SCRIPT.sce: runs SCRIPT in Scilab with its
# GUI on a virtual X display (xvfb-run), with a Scilab configuration of its
# own (a scratch HOME, so the windows open where a new user sees them and
# nothing of the caller's settings is read or changed), and stops Scilab,
# Java and the X server after SECONDS at the latest, or when this script is
# interrupted. Scilab's standard output (where libpexu prints its console
# lines) and errors go to LOG. The exit status is Scilab's, 124 on timeout,
# 125 when a process of the run could not be stopped.
#
# PEXU_GUI_HOME: a HOME to run with instead of the scratch one (a user's
# Scilab configuration, such as a toolbox installed with ATOMS);
# PEXU_GUI_SCREEN: the virtual screen's size, 1280x720 unless given.
set -uo pipefail
seconds="$1" log="$2" script="$3"

scratch_home="$(mktemp -d)"
home="${PEXU_GUI_HOME:-$scratch_home}"
group=""
stop_group() {
    local status=$?
    if [ -n "$group" ] && kill -0 -- "-$group" 2>/dev/null; then
        kill -TERM -- "-$group" 2>/dev/null
        sleep 2
        kill -KILL -- "-$group" 2>/dev/null
        sleep 1
        if pgrep -g "$group" >/dev/null; then
            echo "run_scilab_gui: processes of group $group still running:" >&2
            ps -o pid,stat,args -g "$group" >&2
            status=125
        fi
    fi
    rm -rf "$scratch_home"
    exit "$status"
}
trap stop_group EXIT
trap 'exit 130' INT TERM

# Xvfb's Mesa offers no compatibility profile unless told to: without it the
# graphic windows (scopes, plots) cannot draw.
export MESA_GL_VERSION_OVERRIDE="${MESA_GL_VERSION_OVERRIDE:-3.0}"
# setsid puts xvfb-run, Xvfb, Scilab and its Java in one new process group,
# which stop_group ends as a whole whatever state they are in.
HOME="$home" setsid timeout -k 10 "$seconds" \
    xvfb-run -a -s "-screen 0 ${PEXU_GUI_SCREEN:-1280x720}x24" \
    scilab -nb -f "$script" >"$log" 2>&1 &
group=$!
wait "$group"
