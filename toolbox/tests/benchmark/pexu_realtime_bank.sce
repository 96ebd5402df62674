// Benchmark of the pacing of a diagram in the real host, in one Scilab
// process: a device block and 8 endpoint blocks on the simulated bus on
// one clock, paced either by Scicos's own real-time scaling (a sample
// clock, scs_m.props.tol(5) = 1) or by a PEXU_RT block (the scaling off),
// the pacers alternating, PEXU_BENCH_RUNS runs of each per rate. On the same
// events an independent block of the benchmark's own (pexu_bench_stamp_fnc,
// from the library PEXU_BENCH_STAMP_LIBRARY names) reads CLOCK_MONOTONIC;
// from its stamps s(i) of the steps k(i) (simulated time / T):
//   lag(i)    = s(i) - k(i) T - min over j >= 1 of (s(j) - k(j) T)
//   jitter(i) = |s(i) - s(i-1) - T|, for consecutive steps after the first
// The witness cannot see where a pacer's schedule starts: it takes the
// schedule the least late step kept (neither pacer runs a step early), and
// leaves the first step out (Scicos's own scaling runs it about a period
// late, its schedule starting at its real-time initialisation before it).
// Per run: the median lag (steady lag), p99, p99.9 and max jitter, the last
// step's lag (drift at the end), the overruns (steps more than a period
// behind, and periods skipped) and the process's CPU time per wall second
// of the run (what sleeping or spinning costs beside the diagram's own
// work). A row per pacer and rate gives the median over its runs (the
// largest for max jitter and drift, the sum for overruns).
//
// Load the toolbox (loader.sce) first; run it in a scratch folder.

loadXcosLibs();
loadScicos();
bench_path = get_absolute_file_path("pexu_realtime_bank.sce");
exec(bench_path + "../../demos/pexu_diagrams.sci", -1);

stamp_library = getenv("PEXU_BENCH_STAMP_LIBRARY", "");
if ~isfile(stamp_library) then
    error("pexu_realtime_bank: set PEXU_BENCH_STAMP_LIBRARY to the built pexu_stamp_block library.");
end
link(stamp_library, "pexu_bench_stamp_fnc", "c");
pexu_use_simulated_bus();

// The witness block: an event input and one output nothing reads (so the
// host calls it with flag 1 at each activation).
function [x, y, typ] = PEXU_BENCH_STAMP(job, arg1, arg2)
    x = [];
    y = [];
    typ = [];
    select job
    case "set" then
        x = arg1;
    case "define" then
        model = scicos_model();
        model.sim = list("pexu_bench_stamp_fnc", 4);
        model.evtin = 1;
        model.out = 1;
        model.blocktype = "d";
        model.dep_ut = [%f %f];
        x = standard_define([2 2], model, [], []);
    end
endfunction

function scs_m = bench_diagram(pacer, period, steps)
    if pacer == "scicos" then
        clock_block = pexu_clock_block(period);
    elseif pacer == "pexu" then
        clock_block = pexu_block("PEXU_RT", "period", period);
    else
        clock_block = pexu_block("PEXU_RT", "period", period, "priority", bench_priority);
    end
    scs_m = pexu_endpoint_bank_diagram(period, steps, %t, clock_block, list(PEXU_BENCH_STAMP("define")));
    scs_m.props.tol(5) = bool2s(pacer == "scicos");
endfunction

// [median lag, p99, p99.9, max jitter, last lag (s), overruns, cpu share]
function figures = bench_run(pacer, period, steps, file)
    setenv("PEXU_BENCH_STAMPS", file);
    scs_m = bench_diagram(pacer, period, steps);
    scicos_simulate(scs_m, list(), "nw");
    lines = mgetl(file);
    cpu = evstr(lines(1));
    wall = evstr(lines(2));
    stamped = evstr(lines(3:$));
    s = stamped(:, 1) * 1e-9;
    k = round(stamped(:, 2) / period);
    if size(s, "*") < 2 then
        error(msprintf("pexu_realtime_bank: %s at %g s: %d steps stamped", pacer, period, size(s, "*")));
    end
    behind = s - k * period;
    lag = behind - min(behind(2:$));
    consecutive = find(diff(k) == 1);
    consecutive(consecutive == 1) = []; // the interval after the first step
    jitter = gsort(abs(s(consecutive + 1) - s(consecutive) - period), "g", "i");
    q = jitter(max(1, ceil([0.99; 0.999] * size(jitter, "*"))));
    overruns = sum(lag(2:$) > period) + sum(max(diff(k) - 1, 0));
    figures = [median(lag(2:$)), q(1), q(2), max(jitter), lag($), overruns, cpu / wall];
endfunction

function text = us(seconds)
    text = msprintf("%.0f", seconds * 1e6);
endfunction

runs = evstr(getenv("PEXU_BENCH_RUNS", "3"));
rates = evstr(getenv("PEXU_BENCH_RATES", "[100 1000 10000]"));
periods_at = evstr(getenv("PEXU_BENCH_STEPS", "[1000 3000 3000]"));
pacers = ["scicos", "pexu"];
names = ["Scicos scaling", "PEXU_RT"];
// PEXU_BENCH_PRIORITY (1 to 99): a third pacer, PEXU_RT at that real-time
// priority, where the process may have it.
bench_priority = evstr(getenv("PEXU_BENCH_PRIORITY", "0"));
if bench_priority > 0 then
    pacers = [pacers, "pexu_fifo"];
    names = [names, msprintf("PEXU_RT, SCHED_FIFO %d", bench_priority)];
end
rows = [];
for r = 1:size(rates, "*")
    period = 1 / rates(r);
    steps = periods_at(r);
    all = list();
    for p = 1:size(pacers, "*")
        all(p) = zeros(runs, 7);
    end
    for run = 1:runs
        for p = 1:size(pacers, "*")
            all(p)(run, :) = bench_run(pacers(p), period, steps, TMPDIR + "/stamps.txt");
        end
    end
    for p = 1:size(pacers, "*")
        f = all(p);
        row = [median(f(:, 1)), median(f(:, 2)), median(f(:, 3)), max(f(:, 4)), ..
               max(abs(f(:, 5))), sum(f(:, 6)), median(f(:, 7))];
        rows = [rows; rates(r), p, row];
        for run = 1:runs
            mprintf("run %d %s %g Hz: lag %s us, p99 %s, p99.9 %s, max %s, drift %s us, overruns %d, cpu %.1f%%\n", ..
                    run, pacers(p), rates(r), us(f(run, 1)), us(f(run, 2)), us(f(run, 3)), us(f(run, 4)), ..
                    us(f(run, 5)), f(run, 6), 100 * f(run, 7));
        end
    end
end

mprintf("\nPacing of 8 endpoint blocks and a device block on the simulated bus, %d runs of each pacer per rate, alternating\n", runs);
mprintf("(medians over the runs; max jitter and drift: the largest of the runs; overruns: all runs)\n\n");
mprintf("| rate | pacer | periods/run | steady lag (us) | p99 jitter (us) | p99.9 jitter (us) | max jitter (us) | drift at end (us) | overruns | CPU per wall s |\n");
mprintf("|---|---|---|---|---|---|---|---|---|---|\n");
for k = 1:size(rows, 1)
    r = find(rates == rows(k, 1));
    mprintf("| %g Hz | %s | %d | %s | %s | %s | %s | %s | %d | %.0f%% |\n", rows(k, 1), names(rows(k, 2)), ..
            periods_at(r), us(rows(k, 3)), us(rows(k, 4)), us(rows(k, 5)), us(rows(k, 6)), us(rows(k, 7)), ..
            rows(k, 8), 100 * rows(k, 9));
end
