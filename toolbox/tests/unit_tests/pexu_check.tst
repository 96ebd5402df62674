// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// pexu_check() prints libpexu's own report of the binding a device block
// would make, as `pexu doctor` gives it, and answers whether it would
// succeed; pexu_binding_problem() gives the reason in one line. The port
// choice pexu_use_simulated_bus() replaces comes back with
// pexu_use_port_library().

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
simulator = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
missing = TMPDIR + filesep() + "no_such_port_library" + getdynlibext();

// The simulated bus binds; a library that is not there does not, and the
// loader's own error names it.
folder = pexu_case_folder("check_simulator");
[status, output] = pexu_run_in_host(folder, [
    "setenv(""PEXU_PORT_LIBRARY"", """ + simulator + """);"
    "ok = pexu_check();"
    "mprintf(""answer %s\n"", string(ok));"
    "mprintf(""problem [%s]\n"", pexu_binding_problem());"]);
assert_checkequal(status, 0);
pexu_check_in_order(output, [
    "port library: " + simulator + ", named by PEXU_PORT_LIBRARY"
    "  candidate 1: " + simulator + ": loads from " + simulator
    "    Inp32 found, Out32 found, IsInpOutDriverOpen reports the driver open"
    "result: candidate 1 binds"
    "bound now: no"
    "answer T"
    "problem []"], "pexu_check on the simulated bus");

folder = pexu_case_folder("check_missing");
[status, output] = pexu_run_in_host(folder, [
    "setenv(""PEXU_PORT_LIBRARY"", """ + missing + """);"
    "ok = pexu_check();"
    "mprintf(""answer %s\n"", string(ok));"
    "mprintf(""problem [%s]\n"", pexu_binding_problem());"]);
assert_checkequal(status, 0);
assert_checkequal(output(grep(output, "result: ")), "result: no binding: no candidate loads");
assert_checktrue(grep(output, "answer F") <> []);
problem = output(grep(output, "problem ["));
assert_checkequal(size(problem, "*"), 1);
assert_checkequal(problem, "problem [pexu: no port library can be bound: " + missing + ..
                  ", named by PEXU_PORT_LIBRARY; " + missing + ": does not load: " + missing + ..
                  ": cannot open shared object file: No such file or directory (pexu_check() tells more)]");

// A newline in the library's name stays in its line, escaped: the reason
// still names the whole path and the loader's error.
folder = pexu_case_folder("check_newline");
[status, output] = pexu_run_in_host(folder, [
    "setenv(""PEXU_PORT_LIBRARY"", """ + missing + """ + ascii(10) + ""x"");"
    "ok = pexu_check();"
    "mprintf(""problem [%s]\n"", pexu_binding_problem());"]);
assert_checkequal(status, 0);
shown = missing + "\x0ax";
assert_checkequal(output(grep(output, "port library: ")), "port library: " + shown + ", named by PEXU_PORT_LIBRARY");
problem = output(grep(output, "problem ["));
assert_checkequal(size(problem, "*"), 1);
assert_checkequal(problem, "problem [pexu: no port library can be bound: " + shown + ..
                  ", named by PEXU_PORT_LIBRARY; " + shown + ": does not load: " + shown + ..
                  ": cannot open shared object file: No such file or directory (pexu_check() tells more)]");

// The demo diagrams' context, evaluated twice as Xcos does at each dialog
// and run: with nothing chosen it binds the simulated bus and says so once;
// with a library that cannot be bound it gives the reason once.
folder = pexu_case_folder("demo_bus");
[status, output] = pexu_run_in_host(folder, [
    "pexu_demo_bus(); pexu_demo_bus();"
    "pexu_use_port_library(""" + missing + """);"
    "pexu_demo_bus(); pexu_demo_bus();"]);
assert_checkequal(status, 0);
// A short line, the library's path on a detail line of its own.
said = grep(output, "now binds the simulated bus");
assert_checkequal(size(said, "*"), 1);
assert_checkequal(output(said + 1), "      libpexusim: " + simulator);
assert_checktrue(length(output(said)) <= 80);
assert_checkequal(size(grep(output, "pexu: no port library can be bound: " + missing), "*"), 1);

// The unloader lets go of libpexucall with libpexu.
folder = pexu_case_folder("check_unload");
[status, output] = pexu_run_in_host(folder, [
    "pexu_check();"
    "exec(""" + pexu_toolbox_root() + "/unloader.sce"", -1);"
    "mprintf(""still linked %s\n"", string(c_link(""pexu_describe_binding_by_reference"")));"]);
assert_checkequal(status, 0);
assert_checktrue(grep(output, "still linked F") <> []);

// Undoing the simulated bus: the choice before the first of several calls
// comes back, PEXU_SIM_CONFIG with it, and a variable that was not set is
// not set again; with nothing to go back to, the platform's own library; a
// library named outright is taken as it is.
setenv("PEXU_PORT_LIBRARY", "my_port_library.so");
setenv("PEXU_SIM_CONFIG", "my_bus.conf");
assert_checkequal(pexu_use_simulated_bus(), simulator);
pexu_use_simulated_bus("other_bus.conf");
assert_checkequal(getenv("PEXU_PORT_LIBRARY"), simulator);
assert_checkequal(getenv("PEXU_SIM_CONFIG"), "other_bus.conf");
assert_checkequal(pexu_use_port_library(), "my_port_library.so");
assert_checkequal(getenv("PEXU_SIM_CONFIG"), "my_bus.conf");
assert_checkequal(pexu_use_port_library(), "");
[library, is_set] = pexu_environment("PEXU_PORT_LIBRARY");
assert_checkfalse(is_set);
pexu_use_simulated_bus();
[config, is_set] = pexu_environment("PEXU_SIM_CONFIG");
assert_checktrue(is_set);
assert_checkequal(pexu_use_port_library(), "");
[library, is_set] = pexu_environment("PEXU_PORT_LIBRARY");
assert_checkfalse(is_set);
[config, is_set] = pexu_environment("PEXU_SIM_CONFIG");
assert_checkequal([config, string(is_set)], ["my_bus.conf", "T"]);
pexu_use_simulated_bus();
assert_checkequal(pexu_use_port_library("libpexuport.so"), "libpexuport.so");
assert_checkequal(pexu_use_port_library(), "");
