// Finds the smallest speedfactor, then the smallest pausefactor, at which
// echo transactions of random values all come back correct, as `pexu tune`
// does, printing each try; and writes the result to pexusettings.conf in
// the current folder (the global keys, or with the option instance the
// instance keys of both kinds of block), keeping its other lines, unless
// write=%f. Returns [speedfactor, pausefactor]. Options: transactions
// (200), max_speedfactor and max_pausefactor (100), seed (a fresh one),
// write (%t), port, cs, instance. No timing found, a failed binding or
// write is an error; [timing, ok] = pexu_tune(...) returns ok %f instead
// (timing [] when none was found).
function [timing, ok] = pexu_tune(device, option_pairs, transactions, max_speedfactor, max_pausefactor, seed, write, port, cs, ..
                                  instance, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_tune";
    [lhs, rhs] = argn();
    if rhs < 1 then
        error(msprintf(_("%s: Wrong number of input arguments: At least %d expected.\n"), fname, 1));
    end
    names = ["transactions", "max_speedfactor", "max_pausefactor", "seed", "write", "port", "cs", "instance"];
    [options, problem] = pexu_options(fname, 2, names, exists(["option_pairs", names], "l"), varargin, rhs);
    [device, problem] = pexu_integer_argument(fname, 1, device, pexu_argument_id("device"), problem);
    if problem == "" then
        problem = pexu_call_library_problem(fname);
    end
    if problem <> "" then
        error(problem);
    end
    limits = [200, 100, 100];
    for k = 1:3
        if isfield(options, names(k)) then
            limits(k) = options(names(k));
        end
    end
    seed_given = [0, 0];
    if isfield(options, "seed") then
        // The seed's bits as an int, as libpexucall takes them.
        seed_given = [1, options.seed - 2^32 * bool2s(options.seed >= 2^31)];
    end
    storing = %t;
    if isfield(options, "write") then
        storing = options.write;
    end

    text_size = 2048;
    [job, status, text] = call("pexu_tune_start_by_reference", pexu_link_vector(options), 1, "i", device, 2, ..
                               "i", limits, 3, "i", seed_given, 4, "i", text_size, 8, "i", ..
                               "out", [1, 1], 5, "i", [1, 1], 6, "i", [1, text_size], 7, "c");
    timing = [];
    ok = status == 0;
    if ~ok then
        if lhs < 2 then
            problem = msprintf("%s: %s\n", fname, text);
            pexu_said_while_running(problem);
            error(problem);
        end
        return
    end
    problem = "";
    try
        mprintf("%s\n", text);
        // A try's transactions in steps, so a long one cannot hold Scilab
        // for long between two looks at the user.
        budget = 200;
        over = 0;
        tried = 1;
        while %t
            [progress, step, text] = call("pexu_tune_step_by_reference", job, 1, "i", budget, 2, "i", ..
                                          text_size, 6, "i", "out", [1, 6], 3, "i", [1, 1], 4, "i", ..
                                          [1, text_size], 5, "c");
            if step == over then
                break
            end
            if step == tried then
                mprintf("%s\n", text);
            end
        end
        [result, status, text] = call("pexu_tune_result_by_reference", job, 1, "i", text_size, 5, "i", ..
                                      "out", [1, 3], 2, "i", [1, 1], 3, "i", [1, text_size], 4, "c");
        if status == 0 then
            mprintf("%s\n", text);
            timing = result(1:2);
            if storing then
                [status, text] = call("pexu_tune_write_by_reference", job, 1, "i", text_size, 4, "i", ..
                                      "out", [1, 1], 2, "i", [1, text_size], 3, "c");
                if status == 0 then
                    mprintf("%s\n", text);
                end
            end
        end
        if status <> 0 then
            problem = text;
        end
    catch
        problem = pexu_caught_error();
    end
    done = call("pexu_end_by_reference", 0, 1, "i", job, 2, "i", "out", [1, 1], 3, "i");
    ok = problem == "";
    if ~ok & lhs < 2 then
        error(msprintf("%s: %s\n", fname, problem));
    end
endfunction
