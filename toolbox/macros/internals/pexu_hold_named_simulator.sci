// When PEXU_PORT_LIBRARY already names libpexusim as Scilab starts the
// toolbox, keeps it linked as pexu_use_simulated_bus() does, so the bus
// keeps its devices' state for the session however it was chosen.
function pexu_hold_named_simulator()
    library = getenv("PEXU_PORT_LIBRARY", "");
    if library == "" | ~isfile(library) then
        return
    end
    [folder, name, extension] = fileparts(library);
    if name + extension == "libpexusim" + getdynlibext() then
        pexu_hold_simulated_bus(library);
    end
endfunction
