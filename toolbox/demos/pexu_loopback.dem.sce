// Loopback on the simulated bus: a device block brings device 1 up, one
// endpoint block sends a sine wave to its register endpoint 2, another reads
// it back through the loopback endpoint 3, 20 steps of 0.1 s, run as fast as
// possible. Load the toolbox (loader.sce) first.

demo_path = get_absolute_file_path("pexu_loopback.dem.sce");
exec(demo_path + "pexu_diagrams.sci", -1);
exec(demo_path + "pexu_loopback_results.sci", -1);
pexu_run_loopback_demo(0.1, 20, 0);
clear demo_path;
