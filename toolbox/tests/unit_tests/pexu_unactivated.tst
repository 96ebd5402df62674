// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// An endpoint block whose event input has no link is never activated:
// Scicos reports it when it evaluates the diagram before the run, as it
// reports the blocks it evaluates (in the console here; highlighted in
// Xcos), and the run goes on. Blocks built by script before they are
// linked are not reported.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

folder = pexu_case_folder("unactivated");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "scs_m = pexu_clocked_diagram(""unactivated"", 0.1, 3, 0);"
    "scs_m = pexu_place(scs_m, pexu_block(""PEXU_DEV""));"
    "[scs_m, lost] = pexu_place(scs_m, pexu_block(""PEXU_EP"", ""endpoint"", 4, ""direction"", 0));"
    "[scs_m, unclocked] = pexu_place(scs_m, pexu_block(""PEXU_EP"", ""endpoint"", 6, ""device"", 1));"
    "[scs_m, source] = pexu_place(scs_m, pexu_configured_block(""CONST_m"", ""5""));"
    "[scs_m, reader] = pexu_place(scs_m, pexu_block(""PEXU_EP"", ""endpoint"", 3, ""direction"", 0));"
    "[scs_m, got] = pexu_place(scs_m, pexu_recorder_block(""got"", 3));"
    "[scs_m, clock] = pexu_place(scs_m, pexu_clock_block(0.1));"
    "scs_m = pexu_link(scs_m, [source, 1], [unclocked, 1]);"
    "scs_m = pexu_link(scs_m, [reader, 1], [got, 1]);"
    "scs_m = pexu_fan(scs_m, [clock, 1], [reader, 1; got, 1], ""event"");"
    "mprintf(""built\n"");"
    "scicos_simulate(scs_m, list(), ""nw"");"
    "mprintf(""ran %d steps\n"", size(got.values, ""*""));"]);
assert_checkequal(status, 0);
reports = pexu_lines_with_prefix(output, "PEXU_EP block");
assert_checkequal(reports, [
    "PEXU_EP block Device 1, EP 4 is never activated: its event input is not connected."
    "PEXU_EP block Device 1, EP 6 is never activated: its event input is not connected."]);
// Each report before the run starts, with its advice, and the run completes.
pexu_check_in_order(output, [
    "built"
    reports(1)
    "Connect a clock (or another event output) to its event input."
    reports(2)
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "ran 3 steps"], "unactivated endpoint blocks");
