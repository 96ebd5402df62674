// Benchmark of the endpoint blocks in the real host, in one Scilab process:
// diagrams of 1, 8 and 64 endpoint blocks (half writers, half readers, on
// one clock, with a device block) on the simulated bus, against the same
// diagrams with two references in the endpoint blocks' place:
//   - Scilab's own blocks of the same shape (TRASH_f for a writer, Counter
//     for a reader);
//   - PEXU_EP blocks whose computational function is a no-op C function
//     (pexu_noop_fnc, from the library PEXU_BENCH_NOOP_LIBRARY names).
// Each diagram runs for a few steps and for 10 000 steps: the short run is
// the fixed cost per run (Scicos evaluates every block's set job and
// compiles the diagram each time), the difference the cost per step.
// The waiting reads' share of the per-step cost comes from the 64-block
// diagram at speed and pause factors 0/0 against 10/50: what the 130
// status reads the factors add to a transaction cost (64 blocks, so that
// this difference stands well above the noise). The simulated bus takes a
// cycle's waiting reads in one call, so this is no per-access cost.
//
// Load the toolbox (loader.sce) first; run it in a scratch folder (the
// blocks write pexusettings_default.conf there).

loadXcosLibs();
loadScicos();
bench_path = get_absolute_file_path("pexu_endpoint_bank.sce");
exec(bench_path + "../../demos/pexu_diagrams.sci", -1);

noop_library = getenv("PEXU_BENCH_NOOP_LIBRARY", "");
if ~isfile(noop_library) then
    error("pexu_endpoint_bank: set PEXU_BENCH_NOOP_LIBRARY to the built pexu_noop_block library.");
end
link(noop_library, "pexu_noop_fnc", "c");

// Endpoint block k of a bank: odd k write to the registers 2, 6, 7, 8 in
// turn, even k read the loopback 3, the counter 4, the sine 5 and the
// echo 15 in turn. kind: "pexu", "noop" (PEXU_EP with the no-op
// computational function) or "scilab" (TRASH_f / Counter).
function blk = bench_endpoint_block(kind, k, speedfactor, pausefactor)
    writing = modulo(k, 2) == 1;
    turn = modulo(floor((k - 1) / 2), 4) + 1;
    if kind == "scilab" then
        if writing then
            blk = pexu_configured_block("TRASH_f", " ");
        else
            blk = pexu_configured_block("Counter", ["1"; "65535"; "1"]);
        end
        return
    end
    if writing then
        endpoint = [2 6 7 8](turn);
    else
        endpoint = [3 4 5 15](turn);
    end
    blk = pexu_block("PEXU_EP", "instance", 10 + k, "endpoint", endpoint, ..
                     "direction", bool2s(writing), ..
                     "speedfactor", speedfactor, "pausefactor", pausefactor);
    if kind == "noop" then
        blk.model.sim = list("pexu_noop_fnc", 4);
    end
endfunction

function scs_m = bench_bank_diagram(kind, blocks, steps, speedfactor, pausefactor)
    period = 1e-3;
    scs_m = pexu_clocked_diagram("pexu endpoint bank", period, steps, 0);
    scs_m = pexu_place(scs_m, pexu_block("PEXU_DEV"));
    [scs_m, clock] = pexu_place(scs_m, pexu_clock_block(period));
    activated = [];
    for k = 1:blocks
        [scs_m, b] = pexu_place(scs_m, bench_endpoint_block(kind, k, speedfactor, pausefactor));
        if modulo(k, 2) == 1 then
            [scs_m, source] = pexu_place(scs_m, pexu_configured_block("CONST_m", string(1000 + k)));
            scs_m = pexu_link(scs_m, [source, 1], [b, 1]);
        end
        activated = [activated; b, 1];
    end
    scs_m = pexu_fan(scs_m, [clock, 1], activated, "event");
endfunction

function seconds = bench_run(scs_m)
    tic();
    scicos_simulate(scs_m, list(), "nw");
    seconds = toc();
endfunction

short_steps = 10;
long_steps = 10000;
rounds = 7;
pexu_use_simulated_bus();

// Configurations: kind, blocks, speed factor, pause factor.
configs = list( ..
    list("pexu", 1, 10, 50), list("noop", 1, 10, 50), list("scilab", 1, 10, 50), ..
    list("pexu", 8, 10, 50), list("noop", 8, 10, 50), list("scilab", 8, 10, 50), ..
    list("pexu", 64, 10, 50), list("noop", 64, 10, 50), list("scilab", 64, 10, 50), ..
    list("pexu", 64, 0, 0));
count = length(configs);
diagrams = list();
for c = 1:count
    [kind, blocks, speedfactor, pausefactor] = configs(c)(:);
    diagrams(c) = list(bench_bank_diagram(kind, blocks, short_steps, speedfactor, pausefactor), ..
                       bench_bank_diagram(kind, blocks, long_steps, speedfactor, pausefactor));
end

// One untimed run of each compiles what Scilab caches and loads the
// simulator; then the rounds, every configuration in each round.
for c = 1:count
    bench_run(diagrams(c)(1));
end
short_times = zeros(rounds, count);
long_times = zeros(rounds, count);
for r = 1:rounds
    for c = 1:count
        short_times(r, c) = bench_run(diagrams(c)(1));
        long_times(r, c) = bench_run(diagrams(c)(2));
    end
end
// Machines are noisy the one way (a run is never faster than its work):
// the fixed cost and the cost per step come from the fastest rounds, the
// ratios from the runs of one round, next to each other, as the median of
// the rounds' ratios.
short_best = min(short_times, "r");
long_best = min(long_times, "r");
long_median = median(long_times, "r");
// Per step of the whole diagram, then per step per endpoint block.
per_step = (long_best - short_best) / (long_steps - short_steps);

function c = bench_config(kind, blocks, speedfactor)
    c = [];
    for k = 1:count
        [ck, cb, cs] = configs(k)(1:3);
        if ck == kind & cb == blocks & cs == speedfactor then
            c = k;
        end
    end
endfunction

mprintf("\nEndpoint blocks on the simulated bus, %d rounds of a run of %d steps of 1 ms and one of %d\n", ..
        rounds, long_steps, short_steps);
mprintf("(fixed cost and cost per step from the fastest round; %d-step times are medians)\n", long_steps);
mprintf("  blocks  kind     fixed per run (ms)  per step per block (us)  %d steps (s)\n", long_steps);
names = ["pexu", "PEXU_EP"; "noop", "no-op C"; "scilab", "Scilab"];
for blocks = [1 8 64]
    for row = 1:3
        c = bench_config(names(row, 1), blocks, 10);
        mprintf("  %6d  %-7s  %18.1f  %23.2f  %11.3f\n", blocks, names(row, 2), ..
                1e3 * short_best(c), 1e6 * per_step(c) / blocks, long_median(c));
    end
end
// Median over the rounds of PEXU_EP's time over a reference's, same round.
function ratio = bench_ratio(blocks, reference)
    ratio = median(long_times(:, bench_config("pexu", blocks, 10)) ./ ..
                   long_times(:, bench_config(reference, blocks, 10)));
endfunction

mprintf("Ratios over %d steps (PEXU_EP / reference, median of the rounds):\n", long_steps);
for blocks = [1 8 64]
    mprintf("  %2d blocks: vs Scilab blocks %.2f, vs no-op C block %.2f\n", blocks, ..
            bench_ratio(blocks, "scilab"), bench_ratio(blocks, "noop"));
end
// Accesses per transaction: 16 data writes, and 9 status reads plus the
// speed factor's reads in 8 addressed cycles and the pause factor's.
accesses_default = 16 + 9 + 8 * 10 + 50;
accesses_fast = 16 + 9;
for blocks = [8 64]
    mprintf("Per step per block, %d blocks: PEXU_EP %.2f us, no-op C block %.2f us, Scilab blocks %.2f us\n", ..
            blocks, 1e6 * per_step(bench_config("pexu", blocks, 10)) / blocks, ..
            1e6 * per_step(bench_config("noop", blocks, 10)) / blocks, ..
            1e6 * per_step(bench_config("scilab", blocks, 10)) / blocks);
end
p = bench_config("pexu", 64, 10);
fast = bench_config("pexu", 64, 0);
waiting = (per_step(p) - per_step(fast)) / 64;
mprintf("  of PEXU_EP''s at 64 blocks, the %d waiting reads of factors 10/50: %.3f us (%.0f %%) (factors 0/0 vs 10/50)\n", ..
        accesses_default - accesses_fast, 1e6 * waiting, 100 * waiting / (per_step(p) / 64));
mprintf("Ratio PEXU_EP / Scilab blocks, 8 blocks, %d steps: %.2f\n", long_steps, bench_ratio(8, "scilab"));

// The set job of one block as Scicos runs it before each run: inside its
// evaluation of the diagram (do_eval), the dialog answered by setvalue.
// The local function takes do_eval's name, which the pexu set jobs look
// for; Scicos's own do_eval is untouched outside it.
function milliseconds = bench_set_job(blk, repeats)
    protection = funcprot();
    funcprot(0);
    function milliseconds = do_eval(blk, repeats)
        scicos_getvalue = setvalue;
        %scicos_context = struct();
        %scicos_prob = %f;
        needcompile = 0;
        execstr("blk = " + blk.gui + "(""set"", blk);");
        tic();
        for k = 1:repeats
            execstr("evaluated = " + blk.gui + "(""set"", blk);");
        end
        milliseconds = 1e3 * toc() / repeats;
    endfunction
    funcprot(protection);
    milliseconds = do_eval(blk, repeats);
endfunction

// The endpoint block as in a diagram, its event input linked (to link 1).
wired_endpoint = pexu_block("PEXU_EP");
wired_endpoint.graphics.pein = 1;
set_job_blocks = list(wired_endpoint, pexu_block("PEXU_DEV"), ..
                      pexu_configured_block("TRASH_f", " "), ..
                      pexu_configured_block("Counter", ["1"; "65535"; "1"]));
set_job_ms = [];
for k = 1:length(set_job_blocks)
    set_job_ms(k) = bench_set_job(set_job_blocks(k), 300);
end
mprintf("Set job per block per run: PEXU_EP %.3f ms, PEXU_DEV %.3f ms, TRASH_f %.3f ms, Counter %.3f ms\n", ..
        set_job_ms(1), set_job_ms(2), set_job_ms(3), set_job_ms(4));
