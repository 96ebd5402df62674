// The loopback demo (pexu_loopback.dem.sce) paced at real time by a
// PEXU_RT block: its 100 steps of 20 ms take two seconds, a second scope
// shows how late each step ran, and the block's end-of-run line sums it up.
// Load the toolbox (loader.sce) first.

demo_path = get_absolute_file_path("pexu_loopback_realtime.dem.sce");
exec(demo_path + "pexu_diagrams.sci", -1);
exec(demo_path + "pexu_loopback_results.sci", -1);
pexu_run_loopback_demo(0.02, 100, 2);
clear demo_path;
