// Chooses the port library the next device block binds, undoing
// pexu_use_simulated_bus(). Without an argument: the choice in force before
// pexu_use_simulated_bus() was first called (PEXU_PORT_LIBRARY and
// PEXU_SIM_CONFIG as they were, unset if they were), or the platform's own
// port library when there is none to go back to. With one: library, a file
// name or path ("" for the platform's own). Returns PEXU_PORT_LIBRARY as it
// now is ("" when unset or empty: the platform's own). The simulated bus's
// state, kept since pexu_use_simulated_bus(), goes with it.
function library = pexu_use_port_library(library)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    global pexu_port_choice_before_sim;
    if argn(2) >= 1 then
        pexu_restore_environment("PEXU_PORT_LIBRARY", library, library <> "");
    elseif typeof(pexu_port_choice_before_sim) == "list" then
        for k = 1:size(pexu_port_choice_before_sim)
            [name, value, is_set] = pexu_port_choice_before_sim(k)(:);
            pexu_restore_environment(name, value, is_set);
        end
    else
        pexu_restore_environment("PEXU_PORT_LIBRARY", "", %f);
    end
    pexu_port_choice_before_sim = [];
    pexu_hold_simulated_bus("");
    library = getenv("PEXU_PORT_LIBRARY", "");
endfunction
