#!/usr/bin/env bash
# Benchmarks of the bus core and the simulated bus, as a user gets them:
# libpexu.so with the port library bound by PEXU_Init. Builds build/main,
# then prints
#   - the core: ns per transaction through libpexu.so with a trivial port
#     library, against the same 25 port calls made straight into it, and
#     their ratio, over several runs (min, median, max);
#   - the simulated bus: times faster than a real 1 us port at speedfactor
#     and pausefactor 0/0 and 10/50, over the same runs;
#   - the recorder: ns it adds per port access, its ratio to the calls
#     without it, and bytes recorded per access, over the same runs;
#   - replay: ns per transaction replayed against the live simulated bus
#     (pexusim_bench_replay), over the same runs;
#   - the endpoint blocks in the real host against Scilab's own blocks, 8
#     and 64 of them (scripts/bench-toolbox.sh, the median of its rounds);
#   - instructions per frame (core and raw calls) and per transaction
#     (simulated bus), counted by callgrind, which machine noise does not
#     change.
# Each part names the machine's load (1, 5 and 15 minute averages) as it
# started: other work on the machine slows the timings, never the counts.
#
#   bash scripts/bench-core.sh          7 runs
#   PEXU_BENCH_RUNS=9 bash scripts/bench-core.sh
#   PEXU_BENCH_TOOLBOX=0 bash scripts/bench-core.sh   without the host's part
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
cd "$PEXU_ROOT"

need_packages "${PEXU_BUILD_PACKAGES[@]}" valgrind

runs="${PEXU_BENCH_RUNS:-7}"
bin=build/main/bin
say "build build/main"
configure_and_build build/main >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The load averages, for each part's heading.
load() { printf 'load %s' "$(cut -d' ' -f1-3 /proc/loadavg)"; }

# min_median_max: one number per line on standard input.
min_median_max() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "no figures"; exit 1 }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "min %s, median %s, max %s\n", v[1], m, v[NR] }'
}

# run_times NAME PROGRAM LINE: runs PROGRAM $runs times, keeping each run's
# output as $work/NAME.<run> and showing its lines that start with LINE.
run_times() {
    local name="$1" program="$2" line="$3" run
    for run in $(seq "$runs"); do
        "$bin/$program" >"$work/$name.$run" 2>&1 || {
            cat "$work/$name.$run"
            exit 1
        }
        grep "^$line" "$work/$name.$run"
    done
}
# figure NAME SED: one figure per run, picked by SED, as min, median, max.
figure() { sed -n "$2" "$work"/$1.* | min_median_max; }

say "core: PEXU_Transaction through libpexu.so against 25 raw port calls, $runs runs ($(load))"
run_times core pexu_bench_transaction 'transaction:'
echo "ns per transaction:         $(figure core 's/^transaction: \([0-9.]*\) ns.*/\1/p')"
echo "ns per 25 raw port calls:   $(figure core 's/.*25 raw port calls: \([0-9.]*\) ns.*/\1/p')"
echo "ratio:                      $(figure core 's/.*ratio \([0-9.]*\)$/\1/p')"

say "simulated bus against a 1 us port, $runs runs ($(load))"
run_times sim pexusim_bench 'simulated bus at'
for timing in speed:0/pause:0 speed:10/pause:50; do
    echo "times a 1 us port at $timing: $(figure sim "s|^simulated bus at $timing: .*, \([0-9.]*\) times.*|\1|p")"
done

say "recorder: a frame's port calls through libpexurec against the same calls straight, $runs runs ($(load))"
run_times recorder pexu_bench_recorder 'per access:'
echo "ns added per access:        $(figure recorder 's/.*recorded: \([0-9.]*\) ns added.*/\1/p')"
echo "ratio:                      $(figure recorder 's/.*ratio \([0-9.]*\)$/\1/p')"
echo "bytes per access:           $(figure recorder 's/.*bytes: \([0-9.]*\) bytes per access.*/\1/p')"

# inclusive NAME FILE: callgrind's inclusive instruction count of the
# function whose name contains NAME.
inclusive() {
    callgrind_annotate --inclusive=yes --threshold=100 "$2" |
        awk -v name="$1" 'index($0, name) { gsub(",", "", $1); print $1; exit }'
}

# callgrind_run NAME PROGRAM ARGS...: PROGRAM under callgrind, its
# profile in $work/NAME.callgrind.
callgrind_run() {
    local name="$1" program="$2"
    shift 2
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
        "$bin/$program" "$@" >"$work/$name.valgrind" 2>&1 || {
        cat "$work/$name.valgrind"
        exit 1
    }
}

say "replay against the live simulated bus ($(load))"
if [ -x "$bin/pexusim_bench_replay" ]; then
    "$bin/pexusim_bench_replay" --runs "$runs" >"$work/replay.out" 2>&1 || {
        cat "$work/replay.out"
        exit 1
    }
    grep '^replay' "$work/replay.out"
else
    echo "not measured: this tree has no pexusim_bench_replay"
fi

if [ "${PEXU_BENCH_TOOLBOX:-1}" != 0 ]; then
    say "endpoint blocks against Scilab's own blocks, in scilab-cli ($(load))"
    bash scripts/bench-toolbox.sh >"$work/toolbox.out" 2>&1 || {
        cat "$work/toolbox.out"
        exit 1
    }
    sed -n 's/^ *\(8\|64\) blocks: vs Scilab blocks \([0-9.]*\).*/\1 endpoint blocks against Scilab'"'"'s: \2 (median of the rounds)/p' \
        "$work/toolbox.out"
    grep -E '^Per step per block|^  of PEXU_EP' "$work/toolbox.out"
fi

count=20000
say "instructions (callgrind, $count of each)"
callgrind_run core pexu_bench_transaction --frames "$count"
callgrind_run sim pexusim_bench --transactions "$count"
per() { awk -v total="$1" -v n="$count" 'BEGIN { printf "%.0f", total / n }'; }
core_frame="$(per "$(inclusive '::transactions(' "$work/core.callgrind")")"
raw_frame="$(per "$(inclusive '::rawFrames(' "$work/core.callgrind")")"
echo "core: $core_frame instructions per frame; 25 raw port calls: $raw_frame; ratio" \
    "$(awk -v a="$core_frame" -v b="$raw_frame" 'BEGIN { printf "%.2f", a / b }')"
echo "simulated bus: $(per "$(inclusive '::transactionsAtNoWait(' "$work/sim.callgrind")") instructions" \
    "per transaction at 0/0, $(per "$(inclusive '::transactionsAtBlockDefaults(' "$work/sim.callgrind")") at 10/50"
