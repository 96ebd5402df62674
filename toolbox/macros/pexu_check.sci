// Prints what `pexu doctor` reports about the port library, from inside
// Scilab: which library a device block would bind now, each candidate with
// the loader's error when it does not load, its port functions and driver,
// the library's own diagnosis, and the result. ok is %t when the binding
// would succeed.
function ok = pexu_check()
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    [ok, lines] = pexu_binding_report();
    mprintf("%s\n", lines);
endfunction
