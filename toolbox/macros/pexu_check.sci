// Prints what `pexu doctor` reports about the port library, from inside
// Scilab: which library a device block would bind now, each candidate with
// the loader's error when it does not load, its port functions and driver,
// the library's own diagnosis, and the result. ok is %t when the binding
// would succeed.
function ok = pexu_check()
    [ok, lines] = pexu_binding_report();
    mprintf("%s\n", lines);
endfunction
