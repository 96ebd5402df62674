// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The real-time clock block PEXU_RT: its dialog's fields and refusals, its
// label, and runs in the real host on the simulated bus (events to the
// endpoint blocks it drives, the lateness and overrun outputs, the
// end-of-run line, both overrun policies, the note when the diagram's own
// real-time scaling is on, and the priority refused to a process that may
// not have it). No figure of time is checked: only counts and shapes.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

// ---- Dialog, fields, label --------------------------------------------------
rt = pexu_block("PEXU_RT", "period", 2e-3, "offset", 0.01, "margin", 20, "policy", 1);
assert_checkequal(rt.model.sim, "csuper");
assert_checkequal(rt.model.ipar, 1);
assert_checkequal(rt.model.evtout, 1);
assert_checkequal(rt.model.out, [1; 1]);
assert_checkequal(rt.graphics.exprs, ["0.002"; "0.01"; "1"; "20"; "1"; "0"]);
assert_checktrue(strindex(rt.graphics.style, "period 2 ms") <> []);
assert_checktrue(part(rt.graphics.style, 1:8) == "PEXU_RT;");
step = rt.model.rpar.objs(1);
assert_checkequal(step.model.sim, list("pexu_rt_fnc", 4));
assert_checkalmostequal(step.model.rpar, [0.002; 0.01; 1; 20e-6]);
assert_checkequal(step.model.ipar, [1; 0]);
assert_checkequal(step.model.firing, [0.01; -1]);
assert_checkequal(pexu_block_fields("PEXU_RT"), ["period"; "offset"; "scale"; "margin"; "policy"; "priority"]);
assert_checktrue(strindex(pexu_block("PEXU_RT", "period", 250e-6).graphics.style, "period 250 us") <> []);
assert_checktrue(strindex(pexu_block("PEXU_RT", "period", 0.5).graphics.style, "period 500 ms") <> []);
assert_checktrue(strindex(pexu_block("PEXU_RT", "period", 2).graphics.style, "period 2 s") <> []);

// Each refused value names its field, as the other blocks' dialogs do.
refused = list( ..
    list("period", 0, "Wrong value for ''Period'' parameter: 0."), ..
    list("period", -1e-3, "Wrong value for ''Period'' parameter: -0.001."), ..
    list("period", %nan, "Wrong value for ''Period'' parameter: Nan."), ..
    list("period", "[1 2]", "''Period (s)'': [1 2] holds 2 value(s), 1 expected"), ..
    list("offset", -1, "Wrong value for ''Offset'' parameter: -1."), ..
    list("scale", 0, "Wrong value for ''Time scale'' parameter: 0."), ..
    list("margin", -5, "Wrong value for ''Spin margin'' parameter: -5."), ..
    list("policy", 2, "Wrong value for ''Overrun policy'' parameter: 2."), ..
    list("policy", 0.5, "Wrong value for ''Overrun policy'' parameter: 0.5."), ..
    list("priority", 100, "Wrong value for ''Priority'' parameter: 100."), ..
    list("priority", -1, "Wrong value for ''Priority'' parameter: -1."));
for k = 1:size(refused)
    c = refused(k);
    caught = "";
    try
        pexu_block("PEXU_RT", c(1), c(2));
    catch
        caught = strcat(lasterror(), " ");
    end
    assert_checktrue(strindex(caught, c(3)) <> []);
end

// ---- Runs in the host ------------------------------------------------------------
// A device block and two endpoint blocks on the simulated bus, driven by a
// PEXU_RT; its outputs and the reader's values recorded. tol5 is the
// diagram's own real-time scaling.
function script = pexu_rt_run(steps, fields, tol5)
    script = [
        "pexu_use_simulated_bus();"
        "steps = " + string(steps) + ";"
        "rt = pexu_block(""PEXU_RT"", " + fields + ");"
        "period = evstr(rt.graphics.exprs(1));"
        "scs_m = pexu_clocked_diagram(""realtime"", period, steps, " + string(tol5) + ");"
        "scs_m = pexu_place(scs_m, pexu_block(""PEXU_DEV""));"
        "[scs_m, ticker] = pexu_place(scs_m, rt);"
        "[scs_m, source] = pexu_place(scs_m, pexu_configured_block(""CONST_m"", ""77""));"
        "[scs_m, writer] = pexu_place(scs_m, pexu_block(""PEXU_EP"", ""endpoint"", 2, ""direction"", 1));"
        "[scs_m, reader] = pexu_place(scs_m, pexu_block(""PEXU_EP"", ""endpoint"", 3, ""direction"", 0));"
        "[scs_m, got] = pexu_place(scs_m, pexu_recorder_block(""rt_got"", steps));"
        "[scs_m, late] = pexu_place(scs_m, pexu_recorder_block(""rt_late"", steps));"
        "[scs_m, over] = pexu_place(scs_m, pexu_recorder_block(""rt_over"", steps));"
        "scs_m = pexu_link(scs_m, [source, 1], [writer, 1]);"
        "scs_m = pexu_link(scs_m, [reader, 1], [got, 1]);"
        "scs_m = pexu_link(scs_m, [ticker, 1], [late, 1]);"
        "scs_m = pexu_link(scs_m, [ticker, 2], [over, 1]);"
        "scs_m = pexu_fan(scs_m, [ticker, 1], [writer, 1; reader, 1; got, 1; late, 1; over, 1], ""event"");"
        "scicos_simulate(scs_m, list(), ""nw"");"
        "mprintf(""got %d: %s\n"", size(rt_got.values, ""*""), strcat(string(unique(rt_got.values(2:$))), "" ""));"
        "mprintf(""ticks at %s\n"", strcat(string(round(rt_got.time(1:3)'' / period)), "" ""));"
        "mprintf(""lateness %d, all >= 0: %s, overruns %s, rising: %s\n"", size(rt_late.values, ""*""), " + ..
            "string(and(rt_late.values >= 0)), string(rt_over.values($)), string(and(diff(rt_over.values) >= 0)));"];
endfunction

// The end-of-run line, split into its counts: [periods, overruns].
function counts = pexu_rt_end_counts(output, period_text, priority_text)
    lines = pexu_lines_with_prefix(output, "PEXU-RT: ");
    ends = grep(lines, "/^PEXU-RT: [0-9]+ periods of /", "r");
    assert_checkequal(size(ends, "*"), 1);
    line = lines(ends);
    pattern = "/^PEXU-RT: ([0-9]+) periods of " + period_text + ": late median [0-9]+ us, p99 [0-9]+ us, " + ..
              "max [0-9]+ us; ([0-9]+) overruns?; priority: " + priority_text + "$/";
    [s, e, m, found] = regexp(line, pattern);
    if found == [] then
        error("unexpected end line: " + line);
    end
    counts = evstr(found);
endfunction

// Every step reaches the endpoint blocks, on the clock's schedule; the
// outputs have a value for each step; the end line counts them.
folder = pexu_case_folder("realtime_run");
[status, output] = pexu_run_in_host(folder, pexu_rt_run(40, """period"", 2e-3", 0));
assert_checkequal(status, 0);
assert_checktrue(or(output == "got 40: 77"));
assert_checktrue(or(output == "ticks at 0 1 2"));
counts = pexu_rt_end_counts(output, "2 ms", "normal");
assert_checkequal(counts(1), 40);
assert_checktrue(or(output == msprintf("lateness 40, all >= 0: T, overruns %d, rising: T", counts(2))));
assert_checkequal(grep(output, "real-time scaling"), []);
// The end line comes after the device block's end, which ends the run too.
pexu_check_in_order(output, ["PEXU-IO-Init: Port 888, CS1, Device 1"; pexu_lines_with_prefix(output, "PEXU-RT: ")], ..
                    "end line");

// With the diagram's own scaling on as well: said once, before the run.
folder = pexu_case_folder("realtime_both");
[status, output] = pexu_run_in_host(folder, pexu_rt_run(5, """period"", 2e-3", 1));
assert_checkequal(status, 0);
notes = grep(output, "PEXU-RT: the diagram''s own real-time scaling is also on");
assert_checkequal(size(notes, "*"), 1);
assert_checktrue(strindex(output(notes), "set it to 0 to leave the pacing to PEXU_RT") <> []);
pexu_rt_end_counts(output, "2 ms", "normal");

// A period no host can keep (100 ns): every step is late. Catching up takes
// every step of the run, each an overrun after the first; skipping jumps
// the schedule ahead, so fewer steps fill the same simulated time.
steps = 2000;
folder = pexu_case_folder("realtime_catch_up");
[status, output] = pexu_run_in_host(folder, pexu_rt_run(steps, """period"", 1e-7, ""policy"", 1", 0));
assert_checkequal(status, 0);
counts = pexu_rt_end_counts(output, "0.1 us", "normal");
assert_checkequal(counts(1), steps);
assert_checktrue(counts(2) >= 1);
folder = pexu_case_folder("realtime_skip");
[status, output] = pexu_run_in_host(folder, pexu_rt_run(steps, """period"", 1e-7, ""policy"", 0", 0));
assert_checkequal(status, 0);
counts = pexu_rt_end_counts(output, "0.1 us", "normal");
assert_checktrue(counts(1) < steps);
assert_checktrue(counts(2) >= 1);
assert_checktrue(or(output == msprintf("lateness %d, all >= 0: T, overruns %d, rising: T", counts(1), counts(2))));

// Schedules the dialog takes but the clock cannot hold (a step under 1 ns,
// or more than a century): one error line each, no events, and the run
// ends instead of the host hanging.
for fields = ["""period"", 2e-3, ""scale"", 1e-300", """scale"", 1e300", """period"", 1e10"]
    folder = pexu_case_folder("realtime_range");
    script = pexu_rt_run(5, fields, 0);
    script = [script(1:$ - 3); "mprintf(""got %d\n"", size(rt_got.values, ""*""));"];
    [status, output] = pexu_run_in_host(folder, script);
    assert_checkequal(status, 0);
    assert_checkequal(size(grep(output, "/^PEXU-RT-Error: the period times the time scale must be .*; the block gives no events$/", "r"), "*"), 1);
    assert_checktrue(or(output == "got 0"));
end

// Real-time priority asked by a process that may not have it (as root: a
// host started without CAP_SYS_NICE and RLIMIT_RTPRIO 0, as a user gets by
// default): one line says why and how to allow it, and the run goes on.
uid = unix_g("id -u");
rtprio = unix_g("sh -c ''ulimit -r''");
if uid == "0" then
    launcher = "setpriv --bounding-set -sys_nice --inh-caps -sys_nice sh -c ''ulimit -r 0; exec ""$@""'' - ";
elseif rtprio == "0" then
    launcher = "";
else
    launcher = []; // this user may have real-time priority: nothing to refuse
end
if launcher <> [] then
    folder = pexu_case_folder("realtime_refused");
    [status, output] = pexu_run_script_with(launcher + pexu_scilab_cli(), folder, [
        "exec(""" + pexu_toolbox_root() + "/loader.sce"", -1);"
        "loadXcosLibs(); loadScicos();"
        "exec(""" + pexu_toolbox_root() + "/demos/pexu_diagrams.sci"", -1);"
        pexu_rt_run(5, """period"", 2e-3, ""priority"", 50", 0)]);
    assert_checkequal(status, 0);
    why = grep(output, "/^PEXU-RT: SCHED_FIFO not permitted \(RLIMIT_RTPRIO 0, no CAP_SYS_NICE\): allow it with .*limits\.conf.*; the run goes on at normal priority$/", "r");
    assert_checkequal(size(why, "*"), 1);
    assert_checktrue(or(output == "got 5: 77"));
    pexu_rt_end_counts(output, "2 ms", "normal \(SCHED_FIFO not permitted\)");
end
// Where it is permitted (CI runs as root), the run has it and says so.
if host("chrt -f 50 true 2> /dev/null") == 0 then
    folder = pexu_case_folder("realtime_priority");
    [status, output] = pexu_run_in_host(folder, pexu_rt_run(5, """period"", 2e-3, ""priority"", 50", 0));
    assert_checkequal(status, 0);
    assert_checkequal(grep(output, "not permitted"), []);
    pexu_rt_end_counts(output, "2 ms", "SCHED_FIFO 50");
end

// Two PEXU_RT in one diagram, the one placed first starting first and so
// ending first (Scicos ends blocks in diagram order): each prints its own
// end line, and the host's thread has its timer slack and scheduling back
// as they were before the run, priority asked or not (Linux: /proc).
if getos() == "Linux" then
    priority = "0";
    if host("chrt -f 50 true 2> /dev/null") == 0 then
        priority = "50";
    end
    state = [
        "stat = tokens(mgetl(""/proc/"" + string(getpid()) + ""/stat""), "" "");"
        "state($ + 1) = strcat([mgetl(""/proc/"" + string(getpid()) + ""/timerslack_ns""); stat(40:41)], "" "");"];
    folder = pexu_case_folder("realtime_two");
    [status, output] = pexu_run_in_host(folder, [
        "state = [];"
        state
        "scs_m = pexu_clocked_diagram(""two clocks"", 1e-3, 40, 0);"
        "[scs_m, first] = pexu_place(scs_m, pexu_block(""PEXU_RT"", ""period"", 1e-3, ""priority"", " + priority + "));"
        "[scs_m, second] = pexu_place(scs_m, pexu_block(""PEXU_RT"", ""period"", 2e-3, ""offset"", 0.01, ""priority"", " + priority + "));"
        "[scs_m, a] = pexu_place(scs_m, pexu_recorder_block(""rt_a"", 40));"
        "[scs_m, b] = pexu_place(scs_m, pexu_recorder_block(""rt_b"", 40));"
        "scs_m = pexu_link(scs_m, [first, 1], [a, 1]);"
        "scs_m = pexu_link(scs_m, [second, 1], [b, 1]);"
        "scs_m = pexu_fan(scs_m, [first, 1], [a, 1], ""event"");"
        "scs_m = pexu_fan(scs_m, [second, 1], [b, 1], ""event"");"
        "scicos_simulate(scs_m, list(), ""nw"");"
        state
        "mprintf(""thread before and after: %s | %s\n"", state(1), state(2));"]);
    assert_checkequal(status, 0);
    assert_checkequal(size(grep(output, "/^PEXU-RT: [0-9]+ periods of 1 ms: /", "r"), "*"), 1);
    assert_checkequal(size(grep(output, "/^PEXU-RT: [0-9]+ periods of 2 ms: /", "r"), "*"), 1);
    line = output(grep(output, "thread before and after: "));
    assert_checkequal(size(line, "*"), 1);
    halves = strsplit(strsubst(line, "thread before and after: ", ""), " | ");
    assert_checkequal(halves(2), halves(1));
end
