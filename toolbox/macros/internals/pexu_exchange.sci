// One exchange with a device through libpexucall (entry: its transfer or
// configuration wrapper) on the link of options, the port bound for the
// call alone. On failure reply is %nan, ok %f and problem names the
// device, the endpoint (or address) and the cause, for the caller to raise
// or return.
function [reply, ok, problem] = pexu_exchange(fname, entry, options, device, where, sent)
    reply = %nan;
    ok = %f;
    problem = pexu_call_library_problem(fname);
    if problem <> "" then
        return
    end
    text_size = 2048;
    [reply, status, problem] = call(entry, pexu_link_vector(options), 1, "i", device, 2, "i", where, 3, "i", ..
                                    sent, 4, "i", text_size, 8, "i", ..
                                    "out", [1, 1], 5, "i", [1, 1], 6, "i", [1, text_size], 7, "c");
    ok = status == 0;
    if ~ok then
        reply = %nan;
        problem = msprintf("%s: %s\n", fname, problem);
    end
endfunction
