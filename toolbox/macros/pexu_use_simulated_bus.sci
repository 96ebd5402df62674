// Makes the next device block bind the simulated bus (libpexusim, built
// beside libpexu) instead of the parallel port. config names a bus
// description file; without it, or with "", the simulator's built-in bus.
// Call it before scicos_simulate: the port library is chosen when a device
// block initialises. The choice it replaces is kept: pexu_use_port_library()
// brings it back.
function library = pexu_use_simulated_bus(config)
    if argn(2) < 1 then
        config = "";
    end
    library = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
    if ~isfile(library) then
        error(msprintf("pexu_use_simulated_bus: %s not found: build the tree with CMake first.\n", library));
    end
    // Only the choice made before the first of several calls is the user's.
    global pexu_port_choice_before_sim;
    if typeof(pexu_port_choice_before_sim) <> "list" then
        pexu_port_choice_before_sim = list();
        for name = ["PEXU_PORT_LIBRARY", "PEXU_SIM_CONFIG"]
            [value, is_set] = pexu_environment(name);
            pexu_port_choice_before_sim($ + 1) = list(name, value, is_set);
        end
    end
    setenv("PEXU_PORT_LIBRARY", library);
    setenv("PEXU_SIM_CONFIG", config);
endfunction
