// The toolbox's demos, as Scilab's demonstrations browser lists them.

function subdemolist = demo_gateway()
    demopath = get_absolute_file_path("pexu.dem.gateway.sce");
    subdemolist = ["Loopback on the simulated bus", "pexu_loopback.dem.sce"; ..
                   "Loopback paced by PEXU_RT", "pexu_loopback_realtime.dem.sce"];
    subdemolist(:, 2) = demopath + subdemolist(:, 2);
endfunction

subdemolist = demo_gateway();
clear demo_gateway;
