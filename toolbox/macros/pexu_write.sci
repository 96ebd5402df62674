// Writes one endpoint of one device and returns the value the device sent
// back in that transaction, as `pexu write` does. Options: port, cs,
// speedfactor, pausefactor, instance (see pexu_options). A failure is an
// error; [reply, ok] = pexu_write(...) returns reply %nan and ok %f instead.
function [reply, ok] = pexu_write(device, endpoint, value, option_pairs, port, cs, speedfactor, pausefactor, instance, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_write";
    [lhs, rhs] = argn();
    if rhs < 3 then
        error(msprintf(_("%s: Wrong number of input arguments: At least %d expected.\n"), fname, 3));
    end
    names = ["port", "cs", "speedfactor", "pausefactor", "instance"];
    [options, problem] = pexu_options(fname, 4, names, exists(["option_pairs", names], "l"), varargin, rhs);
    [device, problem] = pexu_integer_argument(fname, 1, device, pexu_argument_id("device"), problem);
    [endpoint, problem] = pexu_integer_argument(fname, 2, endpoint, pexu_argument_id("endpoint"), problem);
    [value, problem] = pexu_integer_argument(fname, 3, value, pexu_argument_id("value"), problem);
    if problem <> "" then
        error(problem);
    end
    [reply, ok, problem] = pexu_exchange(fname, "pexu_transfer_by_reference", options, device, endpoint, value);
    if ~ok & lhs < 2 then
        pexu_said_while_running(problem);
        error(problem);
    end
endfunction
