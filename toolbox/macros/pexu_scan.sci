// Probes every device address on chip selects 1 to 3 (or on the line the
// option cs names) and returns the devices that answered, one row each:
// [cs, device], as `pexu scan` lists them. Options: port, cs, instance. No
// device answering, or no binding, is an error; [found, ok] = pexu_scan(...)
// returns found [] and ok %f instead.
function [found, ok] = pexu_scan(option_pairs, port, cs, instance, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_scan";
    [lhs, rhs] = argn();
    names = ["port", "cs", "instance"];
    [options, problem] = pexu_options(fname, 1, names, exists(["option_pairs", names], "l"), varargin, rhs);
    if problem == "" then
        problem = pexu_call_library_problem(fname);
    end
    if problem <> "" then
        error(problem);
    end
    text_size = 2048;
    [probed, present, status, problem] = call("pexu_scan_by_reference", pexu_link_vector(options), 1, "i", ..
                                              text_size, 6, "i", "out", [1, 1], 2, "i", [1, 48], 3, "i", ..
                                              [1, 1], 4, "i", [1, text_size], 5, "c");
    found = zeros(0, 2);
    // find() gives [] when none answered, and [] - 1 warns.
    at = find(present == 1);
    if at <> [] then
        found = [floor((at - 1) / 16) + 1; modulo(at - 1, 16)]';
    end
    ok = status == 0;
    if ~ok & lhs < 2 then
        problem = msprintf("%s: %s\n", fname, problem);
        pexu_said_while_running(problem);
        error(problem);
    end
endfunction
