// The loopback demo (pexu_loopback.dem.sce) paced at real time: its 20
// steps of 0.1 s take about two seconds. Load the toolbox (loader.sce)
// first.

demo_path = get_absolute_file_path("pexu_loopback_realtime.dem.sce");
exec(demo_path + "pexu_diagrams.sci", -1);
exec(demo_path + "pexu_loopback_results.sci", -1);
pexu_run_loopback_demo(0.1, 20, 1);
clear demo_path;
