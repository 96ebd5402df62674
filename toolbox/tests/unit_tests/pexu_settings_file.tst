// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// A settings file in the host's working folder that moves one instance to
// another port: only that block leaves the simulated bus (which answers on
// 0x378 only), the others keep the port of their parameters; a global key
// moves every block that has no instance key of its own.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

steps = 10;
// Instances of the loopback diagram: device block 1, writer 2, reader 3.
// The port binding is one per process, so endpoint blocks reach the bus
// whatever port the device block uses; each block's transactions go to its
// own port. Cases: settings file entries, the device block's console lines,
// whether the writer (endpoint 2) and the reader (endpoint 3) left the bus.
cases = list( ..
    list("pexu_port3 = 632", ["PEXU-IO-Init: Port 888, CS1, Device 1"; "              DTN 7"], %f, %t), ..
    list("pexu_port2 632", ["PEXU-IO-Init: Port 888, CS1, Device 1"; "              DTN 7"], %t, %f), ..
    list("pexu_port1=632", ["PEXU-IO-Init: Port 632, CS1, Device 1"; "              DTN 7 ...Error"; ..
                            "PEXU-IO-End: Port 632, CS1, Device 1"], %f, %f), ..
    list(["pexu_port=632"; "pexu_port2=888"], ["PEXU-IO-Init: Port 632, CS1, Device 1"], %f, %t));
for k = 1:length(cases)
    [entries, device_lines, writer_moved, reader_moved] = cases(k)(:);
    what = "settings file """ + strcat(entries, "; ") + """";
    folder = pexu_case_folder("settings_file_" + string(k));
    mputl(["# moves instances off the bus"; entries], fullfile(folder, "pexusettings.conf"));
    [status, output] = pexu_run_in_host(folder, [
        "pexu_use_simulated_bus();"
        "scs_m = pexu_loopback_diagram(0.1, " + string(steps) + ", 0);"
        "scicos_simulate(scs_m, list(), ""nw"");"
        "pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), ""table.csv"");"]);
    assert_checkequal(status, 0);
    console = pexu_console_lines(output);
    pexu_check_in_order(console, device_lines, what);
    table = csvRead(fullfile(folder, "table.csv"), ",", [], "double", [], [], [], 1);
    expected = [0, 0];
    if writer_moved then
        expected(1) = pexu_undriven_frame_failures(1, 2, table(:, 4));
    end
    if reader_moved then
        expected(2) = pexu_undriven_frame_failures(1, 3, zeros(steps, 1));
    end
    found = [size(find(console == "PEXU-IO-Error: Device 1, EP 2"), "*"), ..
             size(find(console == "PEXU-IO-Error: Device 1, EP 3"), "*")];
    if or(found <> expected) | (writer_moved | reader_moved) & sum(found) == 0 then
        error(msprintf("%s: %d writer and %d reader errors, expected %d and %d", ..
                       what, found(1), found(2), expected(1), expected(2)));
    end
end
