// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The console functions against the pexu tool on the same simulated bus:
// the same values from present devices, the same texts for absent and
// noisy ones and for a settings file out of range, raised as errors or
// returned with ok; the settings file's precedence under the options;
// refused arguments in Scilab's words with the tool's range texts, raised
// from the function typed; the port released after every call; the
// simulated bus keeping its devices' state from call to call.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
folder = pexu_case_folder("console");
bus = fullfile(folder, "bus.conf");
mputl(["port = 0x378"
       "[cs1 device1]"
       "ep2 = register initial=100"
       "ep4 = counter start=0 step=1"
       "config16 = 7"
       "[cs1 device2]"
       "fault = absent"
       "[cs2 device3]"
       "ep4 = constant value=0x1234"
       "bit_error_rate = 0.03"
       "seed = 42"], bus);
pexu_use_simulated_bus(bus);
start_folder = pwd();
cd(folder);

// What the tool says of one command: its value, or its message.
function [value, message] = pexu_tool_says(folder, words)
    [status, out, err] = pexu_run_tool(folder, words);
    value = %nan;
    message = "";
    if status == 0 then
        value = evstr(out($));
    else
        message = strsubst(err(1), "pexu: ", "");
    end
endfunction

// The same command at the console, as a value or the text of its error
// (without the function's name), and with ok asked for; each on a fresh
// bus described by fresh_bus when it is given, as the tool runs each time.
function [value, message] = pexu_console_says(fname, command, fresh_bus)
    value = %nan;
    message = "";
    fresh = argn(2) > 2;
    if fresh then
        pexu_use_simulated_bus(fresh_bus);
    end
    try
        execstr("value = " + command + ";");
    catch
        message = strsubst(strcat(stripblanks(lasterror()), " "), fname + ": ", "");
    end
    if fresh then
        pexu_use_simulated_bus(fresh_bus);
    end
    execstr("[again, ok] = " + command + ";");
    assert_checkequal(ok, message == "");
    if ok then
        assert_checkequal(again, value);
    else
        // %nan for a value, [] for a scan's table.
        assert_checktrue(isempty(again) | isnan(again));
    end
endfunction

// Present, absent and noisy devices, each command as the tool runs it, on
// a fresh bus as each run of the tool has.
cases = [
    "pexu_read",   "pexu_read(1, 4)",                    "read 1 4"
    "pexu_read",   "pexu_read(1, 2)",                    "read 1 2"
    "pexu_write",  "pexu_write(1, 2, 4660)",             "write 1 2 4660"
    "pexu_config", "pexu_config(1, 16, 3)",              "config 1 16 3"
    "pexu_read",   "pexu_read(2, 4)",                    "read 2 4"
    "pexu_write",  "pexu_write(2, 2, 1)",                "write 2 2 1"
    "pexu_config", "pexu_config(2, 16, 3)",              "config 2 16 3"
    "pexu_read",   "pexu_read(3, 4, cs=2, speedfactor=0, pausefactor=0)", "read 3 4 --cs 2 --speed 0 --pause 0"
    "pexu_read",   "pexu_read(3, 4, ""cs"", 2)",           "read 3 4 --cs 2"
    "pexu_read",   "pexu_read(4, 4, struct(""cs"", 2))",   "read 4 4 --cs 2"
];
failures = 0;
for k = 1:size(cases, 1)
    [tool_value, tool_message] = pexu_tool_says(folder, cases(k, 3));
    [value, message] = pexu_console_says(cases(k, 1), cases(k, 2), bus);
    if ~isequal([string(value), message], [string(tool_value), tool_message]) then
        error(msprintf("%s gives %s [%s], pexu %s gives %s [%s]", cases(k, 2), string(value), message, ..
                       cases(k, 3), string(tool_value), tool_message));
    end
    failures = failures + bool2s(message <> "");
end
// The absent device fails every command, the noisy line at least once.
assert_checktrue(failures >= 4);
pexu_use_simulated_bus(bus);
assert_checkequal(pexu_read(1, 4), 0);
assert_checkequal(pexu_read(1, 2), 100);

// The bus remembers between calls and watches, as powered devices do,
// until pexu_use_simulated_bus() asks for a fresh one: what each step
// reads from the counter endpoint 4 (one more at every reading) and the
// register endpoint 2 (written 4660 first; a transaction stores what it
// sends, a read 0, and answers what was stored).
pexu_use_simulated_bus(bus);
pexu_write(1, 2, 4660);
steps = [
    "pexu_read(1, 4)",                            "0"
    "pexu_watch(1, 4, count=3, rate=200)(:, 2)''", "1 2 3"
    "pexu_read(1, 4)",                            "4"
    "pexu_read(1, 2)",                            "4660"
    "pexu_read(1, 2)",                            "0"
    "pexu_write(1, 2, 5); pexu_read(1, 2)",       "5"
    "pexu_write(1, 2, 7); pexu_use_simulated_bus(bus); pexu_read(1, 2)", "100"
    "pexu_read(1, 4)",                            "0"];
for k = 1:size(steps, 1)
    // A step's last command gives the value; those before it just run.
    command = steps(k, 1);
    at = strindex(command, "; ");
    if at <> [] then
        execstr(part(command, 1:at($)));
        command = part(command, at($) + 2:length(command));
    end
    execstr("got = " + command + ";");
    assert_checkequal([steps(k, 1), strcat(string(got), " ")], steps(k, :));
end

// The scan's table, and a scan that finds nothing.
[status, out] = pexu_run_tool(folder, "scan");
found = pexu_scan();
assert_checkequal(out, ["cs  device"; msprintf("%2d  %6d\n", found)]);
assert_checkequal(found(1, :), [1, 1]);
// A scan that finds nothing says so without Scilab's warning about the
// empty matrix.
diary(fullfile(folder, "scan.txt"), "new");
[found, ok] = pexu_scan(cs=3);
diary(fullfile(folder, "scan.txt"), "close");
assert_checkequal([size(found, "*"), bool2s(ok)], [0, 0]);
assert_checkequal(grep(mgetl(fullfile(folder, "scan.txt")), "Warning"), []);
[tool_value, tool_message] = pexu_tool_says(folder, "scan --cs 3");
[value, message] = pexu_console_says("pexu_scan", "pexu_scan(cs=3)");
assert_checkequal(message, tool_message);

// A watch of the counter: the tool's readings; of the absent device: every
// reading failed, in the tool's words.
[status, out] = pexu_run_tool(folder, "watch 1 4 --count 6 --rate 200");
pexu_use_simulated_bus(bus);
samples = pexu_watch(1, 4, count=6, rate=200);
assert_checkequal(size(samples), [6, 2]);
assert_checkequal(string(samples(:, 2)), part(out, 7:$));
assert_checktrue(and(diff(samples(:, 1)) > 0));
[status, out, err] = pexu_run_tool(folder, "watch 2 4 --count 3 --rate 200");
[samples, ok] = pexu_watch(2, 4, count=3, rate=200);
assert_checkfalse(ok);
assert_checktrue(and(isnan(samples(:, 2))));
samples = pexu_watch(1, 4, "duration", 0.2, "rate", 50);
assert_checktrue(size(samples, 1) >= 2 & samples($, 1) <= 0.2);
// count=0 sets no limit: the duration ends the watch, and no reading
// after it is returned.
samples = pexu_watch(1, 4, count=0, duration=0.3, rate=100);
assert_checktrue(size(samples, 1) > 1);
assert_checktrue(samples($, 1) <= 0.3);
// A rate slower than the duration (the next reading 100 s away): the
// duration still ends the watch, and its closing line counts the one
// reading returned.
diary(fullfile(folder, "slow_watch.txt"), "new");
samples = pexu_watch(1, 4, duration=0.3, rate=0.01);
diary(fullfile(folder, "slow_watch.txt"), "close");
assert_checkequal(samples(:, 1), 0);
assert_checktrue(grep(mgetl(fullfile(folder, "slow_watch.txt")), "pexu_watch: device 1 endpoint 4: 1 readings,") <> []);

// Tuning prints the tool's lines and writes what the tool writes.
mdelete(fullfile(folder, "pexusettings.conf"));
[status, tool_lines] = pexu_run_tool(folder, "tune 1 -n 25 --seed 9 --write");
tool_file = mgetl(fullfile(folder, "pexusettings.conf"));
mdelete(fullfile(folder, "pexusettings.conf"));
diary(fullfile(folder, "tune.txt"), "new");
timing = pexu_tune(1, transactions=25, seed=9);
diary(fullfile(folder, "tune.txt"), "close");
assert_checkequal(timing, [0, 0]);
shown = mgetl(fullfile(folder, "tune.txt"));
for line = tool_lines'
    assert_checktrue(or(stripblanks(shown) == line));
end
assert_checkequal(mgetl(fullfile(folder, "pexusettings.conf")), tool_file);
[timing, ok] = pexu_tune(2, "transactions", 5, "max_speedfactor", 1, "max_pausefactor", 1, "write", %f);
assert_checkequal([size(timing, "*"), bool2s(ok)], [0, 0]);

// The settings file under the options: a global key moves every command
// off the bus, an option brings it back, an instance key wins over the
// global one; a value out of range is refused as the tool refuses it.
settings_cases = list( ..
    list(["pexu_port=632"], "pexu_read(1, 4)", "read 1 4"), ..
    list(["pexu_port=632"], "pexu_read(1, 4, port=888)", "read 1 4 --port 888"), ..
    list(["pexu_port=632"; "pexu_port5=888"], "pexu_read(1, 4, instance=5)", "read 1 4 --instance 5"), ..
    list(["pexu_cs=2"], "pexu_scan()", "scan"), ..
    list(["pexu_cs=7"], "pexu_read(1, 4)", "read 1 4"), ..
    list(["pexu_speedfactor=-1"], "pexu_write(1, 2, 5)", "write 1 2 5"));
for k = 1:size(settings_cases)
    [lines, command, words] = settings_cases(k)(:);
    mputl(lines, fullfile(folder, "pexusettings.conf"));
    fname = part(command, 1:strindex(command, "(") - 1);
    [tool_value, tool_message] = pexu_tool_says(folder, words);
    [value, message] = pexu_console_says(fname, command, bus);
    if fname == "pexu_scan" then
        // The table is compared above.
        value = %nan;
        tool_value = %nan;
    end
    assert_checkequal(message, tool_message);
    assert_checkequal(string(value), string(tool_value));
end
mdelete(fullfile(folder, "pexusettings.conf"));

// Refused arguments: Scilab's words, the commands library's ranges.
refused = [
    "pexu_read(1)",                    "pexu_read: Wrong number of input arguments: At least 2 expected."
    "pexu_read(1, 16)",                "pexu_read: Wrong value for input argument #2: 16 is outside 0 to 15."
    "pexu_read(""1"", 4)",             "pexu_read: Wrong type for input argument #1: A real scalar expected, not the text ""1"": write 1 without quotes."
    "pexu_read(1, [2 3])",             "pexu_read: Wrong type for input argument #2: A real scalar expected."
    "pexu_read(1, 2.5)",               "pexu_read: Wrong value for input argument #2: An integer value expected."
    "pexu_write(1, 2, 65536)",         "pexu_write: Wrong value for input argument #3: 65536 is outside 0 to 65535."
    "pexu_write(1, 2, -1)",            "pexu_write: Wrong value for input argument #3: -1 is outside 0 to 65535."
    "pexu_config(1, 255, 0)",          "pexu_config: Wrong value for input argument #2: 255 is outside 0 to 254."
    "pexu_config(1, 16, 256)",         "pexu_config: Wrong value for input argument #3: 256 is outside 0 to 255."
    "pexu_read(1, 4, port=65536)",     "pexu_read: Wrong value for input argument ''port'': 65536 is outside 0 to 65535."
    "pexu_read(1, 4, cs=0)",           "pexu_read: Wrong value for input argument ''cs'': 0 is outside 1 to 3."
    "pexu_read(1, 4, port=""0x378"")", "pexu_read: Wrong type for input argument ''port'': A real scalar expected, not the text ""0x378"": write hex2dec(""378"")."
    "pexu_read(1, 4, port=""888"")",   "pexu_read: Wrong type for input argument ''port'': A real scalar expected, not the text ""888"": write 888 without quotes."
    "pexu_read(1, 4, 5)",              "pexu_read: Wrong type for input argument #3: An option name expected: options are given by name (port=...) or as name/value pairs."
    "pexu_write(1, 2, 3, 888, 1)",     "pexu_write: Wrong type for input argument #4: An option name expected: options are given by name (port=...) or as name/value pairs."
    "pexu_read(1, 4, struct(""cs"", 4))", "pexu_read: Wrong value for input argument ''cs'': 4 is outside 1 to 3."
    "pexu_read(1, 4, ""cs"", 4)",      "pexu_read: Wrong value for input argument #4: 4 is outside 1 to 3."
    "pexu_read(1, 4, ""cs"")",         "pexu_read: Wrong number of input arguments: name/value pairs expected."
    "pexu_read(1, 4, ""rate"", 2)",    "pexu_read: Wrong value for input argument #3: Must be in the set {port, cs, speedfactor, pausefactor, instance}."
    "pexu_read(1, 4, struct(""prt"", 1))", "pexu_read: Wrong value for input argument #3: Must be in the set {port, cs, speedfactor, pausefactor, instance}."
    "pexu_read(1, 4, prt=1)",          "pexu_read: Wrong name for an input argument: Must be in the set {port, cs, speedfactor, pausefactor, instance}."
    "pexu_scan(cs=""a"")",             "pexu_scan: Wrong type for input argument ''cs'': A real scalar expected, not the text ""a""."
    "pexu_watch(1, 4)",                "pexu_watch: Wrong number of input arguments: without graphics a count or a duration is needed."
    "pexu_watch(1, 4, count=3, rate=0)", "pexu_watch: Wrong value for input argument ''rate'': 0 is outside 0.01 to 1000 readings per second."
    "pexu_watch(1, 4, duration=-1)",   "pexu_watch: Wrong value for input argument ''duration'': A positive number of seconds expected."
    "pexu_watch(1, 4, duration=0)",    "pexu_watch: Wrong value for input argument ''duration'': A positive number of seconds expected."
    "pexu_watch(1, 4, ""duration"", 0)", "pexu_watch: Wrong value for input argument #4: A positive number of seconds expected."
    "pexu_tune(1, transactions=0)",    "pexu_tune: Wrong value for input argument ''transactions'': 0 is outside 1 to 1000000."
    "pexu_tune(1, write=1)",           "pexu_tune: Wrong type for input argument ''write'': A boolean expected."
];
for k = 1:size(refused, 1)
    assert_checkerror(refused(k, 1), refused(k, 2));
end

// Raised from the function typed, as Scilab's own functions raise theirs:
// the traceback of an error left uncaught names no internal helper (it
// did: pexu_integer_argument, pexu_option_value, pexu_options).
traceback_folder = pexu_case_folder("traceback");
for command = ["pexu_read(1, 16)", "pexu_read(1, 4, cs=0)", "pexu_watch(1, 4, count=3, rate=0)", ..
               "pexu_scan(port=""0x378"")"]
    mputl(["exec(""" + pexu_toolbox_root() + "/loader.sce"", -1);"; command], ..
          fullfile(traceback_folder, "run.sce"));
    host("cd """ + traceback_folder + """ && " + pexu_scilab_cli() + " -nb -quit -f run.sce > out.txt 2>&1");
    traceback = mgetl(fullfile(traceback_folder, "out.txt"));
    functions = traceback(grep(traceback, "of function "));
    opening = strindex(command, "(");
    typed = "of function " + part(command, 1:opening(1) - 1) + " ";
    assert_checkequal([command; functions], [command; functions(grep(functions, typed))]);
    assert_checkequal([command, string(size(functions, "*"))], [command, "1"]);
end

// No binding: the reason of the binding report, as the tool gives it.
missing = fullfile(TMPDIR, "no_such_port_library" + getdynlibext());
pexu_use_port_library(missing);
[tool_value, tool_message] = pexu_tool_says(folder, "read 1 4");
[value, message] = pexu_console_says("pexu_read", "pexu_read(1, 4)");
assert_checkequal(message + " (run ''pexu doctor'' to see why)", tool_message);
assert_checktrue(strindex(message, "no port library can be bound: " + missing) == 1);
pexu_use_port_library();

// During a run (a Scilab block calls them at each step of a diagram with a
// device block): the console functions are refused, with ok returned or
// raised, and so is a fresh simulated bus; libpexu's count of running
// blocks, which the GUI's printed refusal rests on, is seen.
during_folder = pexu_case_folder("during_run");
[status, output] = pexu_run_in_host(during_folder, [
    "function [x, y, typ] = PEXU_TEST_CALLER(job, arg1, arg2)"
    "    x = []; y = []; typ = [];"
    "    select job"
    "    case ""set"" then"
    "        x = arg1;"
    "    case ""define"" then"
    "        model = scicos_model(sim=list(""pexu_test_caller"", 5), evtin=1, blocktype=""d"", dep_ut=[%f, %f]);"
    "        x = standard_define([2, 2], model, [], []);"
    "    end"
    "endfunction"
    "function block = pexu_test_caller(block, flag)"
    "    if flag <> 1 then"
    "        return"
    "    end"
    "    global pexu_during;"
    "    [v, ok] = pexu_read(1, 3);"
    "    pexu_during = [pexu_during; ""ok "" + string(ok); ""running "" + string(pexu_running_blocks())];"
    "    for command = [""pexu_read(1, 3)"", ""pexu_use_simulated_bus()""]"
    "        if execstr(command, ""errcatch"") <> 0 then"
    "            pexu_during = [pexu_during; strcat(lasterror(), "" "")];"
    "        end"
    "    end"
    "endfunction"
    "pexu_use_simulated_bus();"
    "scs_m = pexu_clocked_diagram(""during"", 0.1, 1, 0);"
    "scs_m = pexu_place(scs_m, pexu_dev_block(1, 1, 0, -ones(1, 8), -ones(1, 13)));"
    "[scs_m, caller] = pexu_place(scs_m, PEXU_TEST_CALLER(""define""));"
    "[scs_m, clock] = pexu_place(scs_m, pexu_clock_block(0.1));"
    "scs_m = pexu_event_link(scs_m, [clock, 1], [caller, 1]);"
    "global pexu_during; pexu_during = [];"
    "scicos_simulate(scs_m, list(), ""nw"");"
    "mputl(pexu_during, ""during.txt"");"]);
assert_checkequal(status, 0);
during = mgetl(fullfile(during_folder, "during.txt"));
refusal = "refused while a simulation runs (1 PEXU blocks started and not ended use the port); " + ..
          "try again once it has ended";
assert_checkequal(during, ["ok F"; "running 1"; "pexu_read: " + refusal; "pexu_use_simulated_bus: " + refusal]);

// Every call leaves the port unbound, for the next simulation's blocks.
pexu_use_simulated_bus(bus);
pexu_read(1, 4);
[found, ok] = pexu_scan(cs=3);
pexu_watch(1, 4, count=2);
[binds, report] = pexu_binding_report();
assert_checkequal(report($), "bound now: no");
cd(start_folder);
pexu_use_port_library();
