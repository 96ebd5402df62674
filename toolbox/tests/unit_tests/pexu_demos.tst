// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The loopback demo script as a user runs it, in the real host, for each
// port choice found before it (none, the simulated bus named, a library
// that does not exist): it leaves PEXU_PORT_LIBRARY and the current folder
// as it found them; it writes its table and the blocks' defaults file into
// the folder it names (PEXU_DEMO_DIR) and nothing into the current folder;
// each of the blocks' console lines appears once. An unset PEXU_PORT_LIBRARY
// is unset again afterwards. With no port library to
// bind it stops before the run with one line naming the library and the
// loader's error, and the host exits non-zero.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
root = pexu_toolbox_root();
simulator = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
missing = TMPDIR + filesep() + "no_such_port_library" + getdynlibext();

// name, PEXU_PORT_LIBRARY before the demo ("" for none), whether it runs
cases = list( ..
    list("unset", "", %t), ..
    list("simulator", simulator, %t), ..
    list("missing", missing, %f));

for k = 1:size(cases)
    [name, before, runs] = cases(k)(:);
    folder = pexu_case_folder("demo_" + name);
    out = fullfile(folder, "out", "loopback");
    [status, output] = pexu_run_in_host(folder, [
        "setenv(""PEXU_DEMO_DIR"", """ + out + """);"
        "if """ + before + """ <> """" then setenv(""PEXU_PORT_LIBRARY"", """ + before + """); end"
        "start = pwd();"
        "try"
        "    exec(""" + root + "/demos/pexu_loopback.dem.sce"", -1);"
        "    failure = """";"
        "catch"
        "    failure = lasterror();"
        "end"
        "[library, is_set] = pexu_environment(""PEXU_PORT_LIBRARY"");"
        "mputl([library; string(is_set); string(pwd() == start)], ""state.txt"");"
        "if failure <> """" then error(failure); end"]);
    state = mgetl(fullfile(folder, "state.txt"));
    assert_checkequal(state, [before; string(before <> ""); "T"]);
    written = gsort(listfiles(folder), "g", "i");
    assert_checkequal(written, gsort(["out"; "run.sce"; "state.txt"; "stderr.txt"; "stdout.txt"], "g", "i"));
    console = pexu_console_lines(output);
    if runs then
        assert_checkequal(status, 0);
        assert_checkequal(gsort(listfiles(out), "g", "i"), gsort(["pexu_loopback.csv"; "pexusettings_default.conf"], "g", "i"));
        // Once each: nothing copies them a second time onto standard output.
        // The simulated bus keeps the register endpoint's last value through the
        // ending pass's binding, as a powered device does; the restore's write
        // gets it back, which is no failure.
        restore = "              Default Endpointvalues restored.";
        assert_checkequal(console, [
            "PEXU-IO-Init: Port 888, CS1, Device 1"
            "              DTN 7"
            "              Default Endpointvalues initialized."
            "              Settings initialized."
            "PEXU-IO-End: Port 888, CS1, Device 1"
            restore]);
    else
        assert_checkequal(status, 1);
        assert_checkequal(console, []);
        explained = output(grep(output, "no port library can be bound"));
        assert_checkequal(size(explained, "*"), 1);
        assert_checktrue(strindex(explained, missing) <> []);
        assert_checktrue(strindex(explained, "cannot open shared object file") <> []);
    end
end
