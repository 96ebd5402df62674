// Chooses the port library the next device block binds, undoing
// pexu_use_simulated_bus(). Without an argument: the choice in force before
// pexu_use_simulated_bus() was first called (PEXU_PORT_LIBRARY and
// PEXU_SIM_CONFIG as they were), or the platform's own port library when
// there is none to go back to. With one: library, a file name or path ("" for
// the platform's own). Returns PEXU_PORT_LIBRARY as it now is ("" means the
// platform's own).
function library = pexu_use_port_library(library)
    global pexu_port_choice_before_sim;
    if argn(2) >= 1 then
        setenv("PEXU_PORT_LIBRARY", library);
    elseif pexu_port_choice_before_sim <> [] then
        setenv("PEXU_PORT_LIBRARY", pexu_port_choice_before_sim(1));
        setenv("PEXU_SIM_CONFIG", pexu_port_choice_before_sim(2));
    else
        setenv("PEXU_PORT_LIBRARY", "");
    end
    pexu_port_choice_before_sim = [];
    library = getenv("PEXU_PORT_LIBRARY", "");
endfunction
