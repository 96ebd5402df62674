// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The blocks find the host's allocator whatever the order in which the
// host loaded libpexu and its Scicos library: libpexu linked before
// loadScicos(), as a bare link() does, and after it, as the toolbox's start
// script does. In both orders the loopback diagram's blocks allocate and
// run.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
root = pexu_toolbox_root();

library = pexu_library_dir() + filesep() + "libpexu" + getdynlibext();
link_libpexu = "link(""" + library + """, [""pexu_dev_fnc"", ""pexu_ep_fnc""], ""c"");";
load_scicos = "loadXcosLibs(); loadScicos();";
orders = list( ..
    list("libpexu first", [link_libpexu; load_scicos]), ..
    list("Scicos first", [load_scicos; link_libpexu]));

steps = 10;
for k = 1:size(orders)
    [name, start] = orders(k)(:);
    folder = pexu_case_folder("link_order_" + string(k));
    [status, output] = pexu_run_script(folder, [
        start
        "pexulib = lib(""" + root + "/macros/"");"
        "exec(""" + root + "/demos/pexu_diagrams.sci"", -1);"
        "exec(""" + root + "/demos/pexu_loopback_results.sci"", -1);"
        "pexu_use_simulated_bus();"
        "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0);"
        "scicos_simulate(scs_m, list(), ""nw"");"
        "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"]);
    assert_checkequal([name, string(status)], [name, "0"]);

    console = pexu_console_lines(output);
    assert_checkequal([name; pexu_lines_with_prefix(console, "PEXU-IO-Error")], name);
    // The simulated bus keeps the register endpoint's last value through the
    // ending pass's binding, as a powered device does: the restore's write gets
    // it back, and the block counts a non-zero reply as a failed restore.
    pexu_check_in_order(console, [
        "PEXU-IO-Init: Port 888, CS1, Device 1"
        "              Default Endpointvalues initialized."
        "PEXU-IO-End: Port 888, CS1, Device 1"
        "              Default Endpointvalues restored."], name);
    table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
    assert_checkequal(size(table, 1), steps);
    assert_checkequal(table(:, 5), [0; table(1:$-1, 4)]);
end
