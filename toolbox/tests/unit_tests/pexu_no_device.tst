// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// Endpoint blocks without a device block: nothing binds the port, so every
// step prints each endpoint block's error line, the reader's output keeps
// its initial value, and the simulation still runs to its end.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

steps = 25;
folder = pexu_case_folder("no_device");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0, %f);"
    "scicos_simulate(scs_m, list(), ""nw"");"
    "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"]);
assert_checkequal(status, 0);

console = pexu_console_lines(output);
writer_errors = find(console == "PEXU-IO-Error: Device 1, EP 2");
reader_errors = find(console == "PEXU-IO-Error: Device 1, EP 3");
assert_checkequal(size(writer_errors, "*"), steps);
assert_checkequal(size(reader_errors, "*"), steps);
// Nothing else: no device block stages, no other errors.
assert_checkequal(size(console, "*"), 2 * steps);

table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
assert_checkequal(size(table, 1), steps);
assert_checkequal(table(:, 5), zeros(steps, 1));
// The run reached its last step.
assert_checkalmostequal(table($, 2), (steps - 1) * 0.1);
