// Why no port library can be bound now, in one line naming the library and
// the loader's (or the library's own) reason; "" when a device block would
// bind one. The reason is the one the pexu tool and the console functions
// give, read from libpexu's binding report by libpexucall.
function line = pexu_binding_problem()
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    pexu_call_library("pexu_binding_problem");
    text_size = 4096;
    [text, problem] = call("pexu_binding_problem_by_reference", text_size, 2, "i", ..
                           "out", [1, text_size], 1, "c", [1, 1], 3, "i");
    line = "";
    if problem == 1 then
        line = "pexu: " + text + " (pexu_check() tells more)";
    end
endfunction
