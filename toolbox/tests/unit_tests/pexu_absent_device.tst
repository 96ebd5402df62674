// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// A device the simulated bus marks absent: the device block reports the
// failure of each stage (DTN, endpoint defaults, settings, restore), the
// endpoint blocks report their failed exchanges, and the simulation
// completes.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

steps = 20;
folder = pexu_case_folder("absent_device");
bus = fullfile(folder, "absent.bus");
mputl(["port = 0x378"; "[cs1 device1]"; "fault = absent"], bus);
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus(""" + bus + """);"
    "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0);"
    "scicos_simulate(scs_m, list(), ""nw"");"
    "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"]);
assert_checkequal(status, 0);

console = pexu_console_lines(output);
pexu_check_in_order(console, [
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "              DTN 7 ...Error"
    "              Default Endpointvalues initializing ... Error"
    "              Settings initializing ... Error"
    "PEXU-IO-End: Port 888, CS1, Device 1"
    "              Default Endpointvalues restoring ... Error"], "device block");

// The simulation ran every step.
table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
assert_checkequal(size(table, 1), steps);
assert_checkalmostequal(table($, 2), (steps - 1) * 0.1);

// Nobody drives the reply lines: the reader (sending 0) fails at every
// step, the writer for the values whose frame check does not pass by chance.
writer_fails = pexu_undriven_frame_failures(1, 2, table(:, 4));
assert_checktrue(writer_fails > 0);
assert_checkequal(size(find(console == "PEXU-IO-Error: Device 1, EP 2"), "*"), writer_fails);
assert_checkequal(pexu_undriven_frame_failures(1, 3, zeros(steps, 1)), steps);
assert_checkequal(size(find(console == "PEXU-IO-Error: Device 1, EP 3"), "*"), steps);
