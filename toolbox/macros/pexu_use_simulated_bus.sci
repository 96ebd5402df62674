// Makes the device blocks and the console functions bind the simulated bus
// (libpexusim, built beside libpexu) instead of the parallel port. config
// names a bus description file; without it, or with "", the simulator's
// built-in bus. Call it before scicos_simulate: the port library is chosen
// when a device block initialises. The choice it replaces is kept:
// pexu_use_port_library() brings it back.
//
// The simulated bus then keeps its devices' state for the rest of the
// Scilab session, across console calls, watches and diagram runs, as
// powered devices keep their registers: libpexusim stays linked here, so
// the core's release does not unload it. Each call starts a fresh bus; it
// is refused while a simulation runs on the bus.
function library = pexu_use_simulated_bus(config)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_use_simulated_bus";
    if argn(2) < 1 then
        config = "";
    end
    library = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
    if ~isfile(library) then
        error(msprintf("%s: %s not found: build the tree with CMake first.\n", fname, library));
    end
    running = pexu_running_blocks();
    if running > 0 then
        problem = msprintf("%s: refused while a simulation runs (%d PEXU blocks started and not ended " + ..
                           "use the port); try again once it has ended\n", fname, running);
        pexu_said_while_running(problem);
        error(problem);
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
    pexu_hold_simulated_bus(library);
endfunction
