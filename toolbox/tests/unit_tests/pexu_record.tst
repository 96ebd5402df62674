// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// pexu_record(file) before a run records it through libpexurec, wrapping
// the simulated bus chosen before; the run is as without it; pexu_check()
// shows the recorder and what it wraps; pexu_record() gives the port
// library back.

[names, macros_path] = libraryinfo("pexulib");
// The toolbox's internal functions, which this test calls.
pexu_internalslib = lib(macros_path + "/internals");
exec(macros_path + "/../tests/pexu_host.sci", -1);
simulator = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
recorder = pexu_library_dir() + filesep() + "libpexurec" + getdynlibext();

steps = 10;
folder = pexu_case_folder("record");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "path = pexu_record(""session.vcd"");"
    "mprintf(""recording to %s\n"", path);"
    "pexu_check();"
    "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0);"
    "Info = scicos_simulate(scs_m, list(), ""nw"");"
    "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"
    "pexu_record();"
    "mprintf(""after [%s] [%s] [%s]\n"", getenv(""PEXU_PORT_LIBRARY"", """"), getenv(""PEXU_RECORD_FILE"", """"), getenv(""PEXU_RECORD_PORT_LIBRARY"", """"));"]);
assert_checkequal(status, 0);
session = fullfile(folder, "session.vcd");
pexu_check_in_order(output, [
    "recording to " + fullpath(session)
    "  candidate 1: " + recorder + ": loads from " + recorder
    "      records every port access to " + fullpath(session) + " (PEXU_RECORD_FILE), from the first on"
    "        port library: " + simulator + ", named by PEXU_RECORD_PORT_LIBRARY"
    "result: candidate 1 binds"
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "PEXU-IO-End: Port 888, CS1, Device 1"
    "after [" + simulator + "] [] []"], "a recorded run");
assert_checkequal(pexu_lines_with_prefix(pexu_console_lines(output), "PEXU-IO-Error"), []);

// The run as without the recorder: each value comes back one step late.
table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
assert_checkequal(table(:, 5), [0; table(1:$-1, 4)]);

// One recording of the whole run, the ending pass's binding continued in it.
text = mgetl(session);
assert_checkequal(size(grep(text, "$enddefinitions"), "*"), 1);
assert_checkequal(size(grep(text, "the recording continues"), "*"), 1);
// Said in the header: a VCD reader such as sigrok's stops at a comment
// among the value changes.
body = text(grep(text, "$enddefinitions"):$);
assert_checkequal(grep(body, "$comment"), []);
assert_checktrue(grep(text, "$version pexurec recording of the port library " + simulator) <> []);
assert_checktrue(size(grep(text, "/^#[0-9]+$/", "r"), "*") > steps * 2 * 25);

// Anything but one file name is refused with pexu_record's own message,
// before anything changes.
[before, before_set] = pexu_environment("PEXU_PORT_LIBRARY");
setenv("PEXU_PORT_LIBRARY", "the library before");
wrong = list(1, %t, ["a.vcd", "b.vcd"]);
messages = ["Wrong type for input argument #1", "Wrong type for input argument #1", "Wrong size for input argument #1"];
for i = 1:size(wrong)
    given = wrong(i);
    assert_checktrue(execstr("pexu_record(given)", "errcatch") <> 0);
    message = lasterror();
    assert_checktrue(strindex(message, "pexu_record: " + messages(i)) <> []);
    assert_checkequal(getenv("PEXU_PORT_LIBRARY", ""), "the library before");
    assert_checkequal(getenv("PEXU_RECORD_FILE", ""), "");
    assert_checkequal(getenv("PEXU_RECORD_PORT_LIBRARY", ""), "");
end
pexu_restore_environment("PEXU_PORT_LIBRARY", before, before_set);

// A recording that stopped is said when recording is turned off.
[status, output] = pexu_run_in_host(folder, [
    "setenv(""PEXU_RECORD_SESSION"", ""1 0 0 0 0 888 1 /lab/full disk.vcd"");"
    "pexu_record();"]);
assert_checkequal(status, 0);
pexu_check_in_order(output, "pexu_record: the recording to /lab/full disk.vcd stopped before its end (see the console lines ""PEXU-Record:""); what it holds is kept", "a stopped recording");

// A file-size limit stops the recording: the host goes on to its end, and
// the console says so where the run's lines are read.
limited = pexu_case_folder("record_limited");
[status, output] = pexu_run_script_with("ulimit -f 256 && " + pexu_scilab_cli(), limited, [
    "exec(""" + pexu_toolbox_root() + "/loader.sce"", -1);"
    "loadXcosLibs(); loadScicos();"
    "exec(""" + pexu_toolbox_root() + "/demos/pexu_diagrams.sci"", -1);"
    "pexu_use_simulated_bus();"
    "pexu_record(""limited.vcd"");"
    "Info = scicos_simulate(pexu_loopback_diagram(0.1, 20000, 0), list(), ""nw"");"
    "pexu_record();"]);
assert_checkequal(status, 0);
recording = fullpath(fullfile(limited, "limited.vcd"));
stops = pexu_lines_with_prefix(output, "PEXU-Record: the recording to " + recording + " stopped after ");
assert_checkequal(size(stops, "*"), 1);
assert_checktrue(strindex(stops, ": the file-size limit (ulimit -f) is reached; what was recorded until then is kept") <> []);
// The run's release makes the dump (which does not fit), then the ending pass.
pexu_check_in_order(output, [
    "PEXU-Record: the dump of the recording to " + recording + " could not be made: the dump would pass the file-size limit (ulimit -f); the recording is kept in " + recording + ".pexurec: ""pexu recording " + recording + """ makes it"
    "PEXU-IO-End: Port 888, CS1, Device 1"
    "pexu_record: the recording to " + recording + " stopped before its end (see the console lines ""PEXU-Record:""); what it holds is kept"], "a recording past a file-size limit");
[information, error_text] = fileinfo(recording + ".pexurec");
assert_checktrue(information(1) > 0 & information(1) <= 256 * 1024);
