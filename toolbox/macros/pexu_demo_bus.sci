// What the demo diagrams' context runs: unless PEXU_PORT_LIBRARY already
// names a port library, binds the simulated bus for the rest of the Scilab
// session (pexu_use_simulated_bus) and says so in the console, with the call
// that undoes it. When no port library can be bound it says why in one line
// (pexu_binding_problem), once for as long as the reason stays the same:
// Xcos evaluates the context at every dialog as well as before each run.
// Returns the port library the device blocks will bind.
function library = pexu_demo_bus()
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    library = getenv("PEXU_PORT_LIBRARY", "");
    if library == "" then
        library = pexu_use_simulated_bus();
        // Short lines: a long one runs off the console's edge.
        mprintf("pexu: this Scilab session now binds the simulated bus for every diagram.\n" + ..
                "      libpexusim: %s\n" + ..
                "      pexu_use_port_library() goes back to the parallel port.\n", library);
    end
    global pexu_demo_bus_problem;
    // A context that fails leaves every block without PORT and CS: a
    // report that cannot be made is said, not raised.
    try
        problem = pexu_binding_problem();
    catch
        problem = pexu_caught_error();
    end
    if problem <> "" & ~isequal(problem, pexu_demo_bus_problem) then
        mprintf("%s\n", problem);
    end
    pexu_demo_bus_problem = problem;
endfunction
