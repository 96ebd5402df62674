// Benchmark: wall time of a diagram with eight endpoint blocks on the
// simulated bus over 10 000 steps, against the same diagram with the
// endpoint blocks replaced by Scilab's own blocks of the same shape, in one
// Scilab process. Load the toolbox (loader.sce) first; run it in a scratch
// folder (the blocks write pexusettings_default.conf there).
//
// Prints each round's times and the ratio of the medians.

bench_path = get_absolute_file_path("pexu_endpoint_bank.sce");
exec(bench_path + "../../demos/pexu_diagrams.sci", -1);

function seconds = pexu_bench_run(scs_m)
    tic();
    scicos_simulate(scs_m, list(), "nw");
    seconds = toc();
endfunction

steps = 10000;
period = 1e-3;
rounds = 5;
pexu_use_simulated_bus();
with_pexu = pexu_endpoint_bank_diagram(period, steps, %t);
with_scilab = pexu_endpoint_bank_diagram(period, steps, %f);

// One untimed run of each compiles what Scilab caches and loads the
// simulator once.
pexu_bench_run(with_pexu);
pexu_bench_run(with_scilab);

times = zeros(rounds, 2);
for k = 1:rounds
    times(k, 1) = pexu_bench_run(with_pexu);
    times(k, 2) = pexu_bench_run(with_scilab);
end

mprintf("\nEight endpoint blocks, %d steps (%d transactions on the simulated bus per run)\n", ..
        steps, 8 * steps);
mprintf("  round   PEXU_EP blocks (s)   Scilab blocks (s)\n");
for k = 1:rounds
    mprintf("  %5d   %18.3f   %17.3f\n", k, times(k, 1), times(k, 2));
end
pexu_median = median(times(:, 1));
scilab_median = median(times(:, 2));
mprintf("  median  %17.3f   %17.3f\n", pexu_median, scilab_median);
mprintf("Ratio PEXU_EP / Scilab blocks: %.2f (per transaction: %.1f us more)\n", ..
        pexu_median / scilab_median, 1e6 * (pexu_median - scilab_median) / (8 * steps));
