// Reads one endpoint of one device (a transaction that sends 0), as
// `pexu read` does. Options: port, cs, speedfactor, pausefactor, instance
// (see pexu_options). A failed transaction or binding is an error naming
// device, endpoint and cause; [value, ok] = pexu_read(...) returns value
// %nan and ok %f instead.
function [value, ok] = pexu_read(device, endpoint, option_pairs, port, cs, speedfactor, pausefactor, instance, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_read";
    [lhs, rhs] = argn();
    if rhs < 2 then
        error(msprintf(_("%s: Wrong number of input arguments: At least %d expected.\n"), fname, 2));
    end
    names = ["port", "cs", "speedfactor", "pausefactor", "instance"];
    [options, problem] = pexu_options(fname, 3, names, exists(["option_pairs", names], "l"), varargin, rhs);
    [device, problem] = pexu_integer_argument(fname, 1, device, pexu_argument_id("device"), problem);
    [endpoint, problem] = pexu_integer_argument(fname, 2, endpoint, pexu_argument_id("endpoint"), problem);
    if problem <> "" then
        error(problem);
    end
    [value, ok, problem] = pexu_exchange(fname, "pexu_transfer_by_reference", options, device, endpoint, 0);
    if ~ok & lhs < 2 then
        pexu_said_while_running(problem);
        error(problem);
    end
endfunction
