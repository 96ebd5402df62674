// Links libpexucall, built beside libpexu, on first use: the bench
// commands and libpexu's binding report in the form Scilab's call()
// reaches (it passes every argument by reference). fname names the caller
// in the error raised when the library is missing.
function pexu_call_library(fname)
    entries = "pexu_" + ["describe_binding", "binding_report", "binding_problem", "parse_argument", "parse_rate", "scan", ..
                         "transfer", "config", "tune_start", "tune_step", "tune_result", "tune_write", ..
                         "watch_start", "watch_sample", "watch_summary", "end"] + "_by_reference";
    linked = %t;
    for entry = entries
        linked = linked & c_link(entry);
    end
    if linked then
        return
    end
    library = pexu_library_dir() + filesep() + "libpexucall" + getdynlibext();
    if ~isfile(library) then
        error(msprintf("%s: %s not found: build it with libpexu (scripts/demo.sh does).\n", fname, library));
    end
    global pexu_call_link_id;
    verbosity = ilib_verbose();
    ilib_verbose(0);
    pexu_call_link_id = link(library, entries, "c");
    ilib_verbose(verbosity);
endfunction
