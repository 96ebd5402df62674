#!/usr/bin/env bash
# Builds what the README uses (build/main: libpexu, the simulated bus
# libpexusim, the hardware backend libpexuport, libpexucall for the
# toolbox's pexu_check(), the pexu tool), builds the Scilab toolbox, and
# runs the loopback demo in scilab-cli: a device block and two endpoint
# blocks on the simulated bus, one sending a sine wave, the other reading it
# back. Prints the blocks' console lines and a table of sent and received
# values; the table (pexu_loopback.csv) and the defaults file land in
# build/demo. Installs missing Debian packages when run as root. Exits
# non-zero when the demo fails, for instance when no port library can be
# bound (the demo names the library and the loader's reason in one line).
#
#   bash scripts/demo.sh            as fast as possible
#   bash scripts/demo.sh realtime   the same diagram paced by a PEXU_RT block,
#                                   its lateness on a second scope
#
# The demo binds the simulated bus unless PEXU_PORT_LIBRARY already names a
# port library (docs/scilab-toolbox.md: running on hardware).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/toolbox.sh"
cd "$PEXU_ROOT"

case "${1:-}" in
    "") demo=pexu_loopback.dem.sce ;;
    realtime) demo=pexu_loopback_realtime.dem.sce ;;
    *) echo "usage: $0 [realtime]" >&2; exit 2 ;;
esac

need_packages "${PEXU_BUILD_PACKAGES[@]}" "${PEXU_SCILAB_PACKAGES[@]}"

say "build libpexu, the simulated bus, the hardware backend, libpexucall and the pexu tool"
cmake_configure build/main
cmake --build build/main -j "$PEXU_JOBS" --target libpexu libpexusim libpexuport libpexucall pexu

say "build the Scilab toolbox"
toolbox_build build/toolbox-builder.log

say "run toolbox/demos/$demo in scilab-cli (working folder build/demo)"
mkdir -p build/demo
cd build/demo
PEXU_LIBRARY_DIR="$PEXU_ROOT/build/main/bin" PEXU_DEMO_DIR="$PWD" \
    toolbox_run_scripts "$PEXU_ROOT/toolbox/demos/$demo"
