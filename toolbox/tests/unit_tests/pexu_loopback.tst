// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The loopback diagram in the real host on the simulated default bus: the
// device block is initialised and ended (it has no ports), the writer gets
// a state update and the reader an output update at every step, the values
// come back one step late, and the defaults file holds the four lines of
// the block initialised last.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

steps = 30;
folder = pexu_case_folder("loopback");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0);"
    "Info = scicos_simulate(scs_m, list(), ""nw"");"
    "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"
    // Scicos initialises the blocks in the order of its compiled list.
    "cpr = Info(2);"
    "for k = 1:length(cpr.sim.funs)"
    "    if or(cpr.sim.funs(k) == [""pexu_dev_fnc"", ""pexu_ep_fnc""]) then last = k; end"
    "end"
    "mputl(string(cpr.sim.ipar(cpr.sim.ipptr(last):cpr.sim.ipptr(last) + 4)), ""last_block_ipar.txt"");"]);
assert_checkequal(status, 0);

console = pexu_console_lines(output);
// The simulated bus keeps the register endpoint's last value through the
// ending pass's binding, as a powered device does: the restore's write gets
// it back, and the block counts a non-zero reply as a failed restore.
pexu_check_in_order(console, [
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "              DTN 7"
    "              Default Endpointvalues initialized."
    "              Settings initialized."
    "PEXU-IO-End: Port 888, CS1, Device 1"
    "              Default Endpointvalues restored."], "device block");
assert_checkequal(pexu_lines_with_prefix(console, "PEXU-IO-Error"), []);

table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
assert_checkequal(size(table, 1), steps);
// The reader runs before the writer in each step: it receives the value sent
// one step earlier, and the register's default 0 at the first step.
assert_checkequal(table(:, 5), [0; table(1:$-1, 4)]);
// The sine wave really moved the register: not a constant.
assert_checktrue(max(table(:, 4)) - min(table(:, 4)) > 1000);

last = evstr(mgetl(fullfile(folder, "last_block_ipar.txt")));
instance = string(last(5));
assert_checkequal(mgetl(fullfile(folder, "pexusettings_default.conf")), [
    "pexu_port" + instance + "=" + string(last(1))
    "pexu_cs" + instance + "=" + string(last(2))
    "pexu_speedfactor" + instance + "=" + string(last(3))
    "pexu_pausefactor" + instance + "=" + string(last(4))]);
