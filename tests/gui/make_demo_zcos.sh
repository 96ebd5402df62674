#!/usr/bin/env bash
# Regenerates toolbox/demos/*.zcos from the script-built demo diagrams. Needs
# the Scilab GUI package, xvfb and a built libpexu (build/main, or the folder
# PEXU_LIBRARY_DIR names). Commit the files it writes.
set -euo pipefail
harness="$(cd "$(dirname "$0")" && pwd)"
toolbox="$(cd "$harness/../../toolbox" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
scilab-cli -nb -quit -e "exec('$toolbox/builder.sce', -1); exit(0);" >"$log" 2>&1 || { cat "$log"; exit 1; }
# Scilab with its GUI shows its messages in its console window; the script
# reports on standard error, which lands in the log.
"$harness/run_scilab_gui.sh" 120 "$log" "$toolbox/gui/make_demo_zcos.sce" || { cat "$log"; exit 1; }
ls -l "$toolbox"/demos/*.zcos
