// Keeps libpexusim (the file `library`) linked in this Scilab, so the bus
// it simulates outlives each binding; linked afresh when it already was,
// which drops the old bus (a trace or a replay goes on through its session,
// as at any unloading). With library "", lets go of it.
function pexu_hold_simulated_bus(library)
    global pexu_sim_link_id;
    verbosity = ilib_verbose();
    ilib_verbose(0);
    if typeof(pexu_sim_link_id) == "constant" & size(pexu_sim_link_id, "*") == 1 then
        ulink(pexu_sim_link_id);
    end
    pexu_sim_link_id = [];
    if library <> "" then
        pexu_sim_link_id = link(library);
    end
    ilib_verbose(verbosity);
endfunction
