// How many PEXU blocks of a simulation have started and not ended
// (libpexu's PEXU_RunningBlocks, through libpexucall): non-zero while a
// diagram runs. 0 when libpexucall cannot be linked.
function count = pexu_running_blocks()
    count = 0;
    entry = "pexu_running_blocks_by_reference";
    if ~c_link(entry) then
        if pexu_call_library_problem("pexu_running_blocks") <> "" then
            return
        end
        global pexu_call_link_id;
        verbosity = ilib_verbose();
        ilib_verbose(0);
        link(pexu_call_link_id, entry, "c");
        ilib_verbose(verbosity);
    end
    count = call(entry, "out", [1, 1], 1, "i");
endfunction
