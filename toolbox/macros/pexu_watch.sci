// Reads one endpoint of one device at a steady rate, as `pexu watch` does,
// and plots time against value in a figure while it goes, its title
// showing the rate reached and the readings that failed. It stops when the
// figure is closed, after `count` readings or after `duration` seconds,
// whichever comes first, and returns the readings, one row each:
// [seconds since the start, value] (value %nan for a failed reading).
// Options: rate (readings per second, 10), count, duration, port, cs,
// speedfactor, pausefactor, instance. Without graphics (scilab-cli) there
// is no figure, and a count or a duration must be given. The port stays
// bound while the watch runs and is released when it stops. A failed
// binding is an error; failed readings are reported in a line;
// [samples, ok] = pexu_watch(...) returns ok %f for either.
function [samples, ok] = pexu_watch(device, endpoint, option_pairs, rate, count, duration, port, cs, speedfactor, pausefactor, ..
                                    instance, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    fname = "pexu_watch";
    [lhs, rhs] = argn();
    if rhs < 2 then
        error(msprintf(_("%s: Wrong number of input arguments: At least %d expected.\n"), fname, 2));
    end
    names = ["rate", "count", "duration", "port", "cs", "speedfactor", "pausefactor", "instance"];
    [options, problem] = pexu_options(fname, 3, names, exists(["option_pairs", names], "l"), varargin, rhs);
    [device, problem] = pexu_integer_argument(fname, 1, device, pexu_argument_id("device"), problem);
    [endpoint, problem] = pexu_integer_argument(fname, 2, endpoint, pexu_argument_id("endpoint"), problem);
    if problem == "" then
        problem = pexu_call_library_problem(fname);
    end
    if problem <> "" then
        error(problem);
    end
    readings_per_second = 10;
    if isfield(options, "rate") then
        readings_per_second = options.rate;
    end
    limit_count = %inf;
    if isfield(options, "count") then
        if options.count > 0 then
            limit_count = options.count;
        end
    end
    limit_seconds = %inf;
    if isfield(options, "duration") then
        limit_seconds = options.duration;
    end
    drawing = getscilabmode() <> "NWNI";
    if ~drawing & limit_count == %inf & limit_seconds == %inf then
        error(msprintf(_("%s: Wrong number of input arguments: without graphics a count or a duration is needed.\n"), ..
                       fname));
    end

    what = msprintf("device %d endpoint %d", device, endpoint);
    // The figure first: its making takes a while, and the readings are
    // due from the start on.
    if drawing then
        watch_figure = pexu_watch_figure(what);
    end
    text_size = 2048;
    [job, status, problem] = call("pexu_watch_start_by_reference", pexu_link_vector(options), 1, "i", device, ..
                                  2, "i", endpoint, 3, "i", round(readings_per_second * 1000), 4, "i", ..
                                  text_size, 8, "i", "out", [1, 1], 5, "i", [1, 1], 6, "i", ..
                                  [1, text_size], 7, "c");
    started = clock();
    samples = zeros(0, 2);
    ok = status == 0;
    if ~ok then
        if drawing then
            delete(watch_figure);
        end
        if lhs < 2 then
            problem = msprintf("%s: %s\n", fname, problem);
            pexu_said_while_running(problem);
            error(problem);
        end
        return
    end
    problem = "";
    counts = [0, 0, 0];
    try
        // The figure is looked at and redrawn between slices of waiting.
        slice_milliseconds = 100;
        room = 1024;
        while size(samples, 1) < limit_count
            if drawing then
                if ~is_handle_valid(watch_figure) then
                    break
                end
            end
            wanted = min(room, limit_count - size(samples, 1));
            [milliseconds, values, taken] = call("pexu_watch_sample_by_reference", job, 1, "i", wanted, 2, ..
                                                 "i", slice_milliseconds, 3, "i", "out", [1, wanted], 4, "i", ..
                                                 [1, wanted], 5, "i", [1, 1], 6, "i");
            if taken > 0 then
                values = values(1:taken);
                values(values < 0) = %nan;
                samples = [samples; [milliseconds(1:taken)' / 1000, values']];
            end
            [counts, status, problem] = call("pexu_watch_summary_by_reference", job, 1, "i", text_size, 5, ..
                                             "i", "out", [1, 3], 2, "i", [1, 1], 3, "i", [1, text_size], 4, "c");
            if drawing & taken > 0 then
                try
                    pexu_watch_draw(watch_figure, samples, what, counts);
                catch
                    // Closed while it was drawn: the watch ends as when
                    // closed before.
                    if is_handle_valid(watch_figure) then
                        error(pexu_caught_error());
                    end
                    break
                end
            end
            if size(samples, 1) > 0 then
                if samples($, 1) >= limit_seconds then
                    break
                end
            end
            // At a rate slower than the duration no reading comes to end it.
            if taken == 0 & etime(clock(), started) >= limit_seconds then
                break
            end
        end
        if size(samples, 1) > 0 then
            samples = samples(samples(:, 1) <= limit_seconds, :);
        end
    catch
        problem = pexu_caught_error();
        status = -1;
    end
    done = call("pexu_end_by_reference", 1, 1, "i", job, 2, "i", "out", [1, 1], 3, "i");
    mprintf("%s: %s\n", fname, pexu_watch_progress(what, counts));
    ok = status == 0;
    if status < 0 & lhs < 2 then
        error(msprintf("%s: %s\n", fname, problem));
    end
    if status <> 0 then
        mprintf("%s: %s\n", fname, problem);
    end
endfunction
