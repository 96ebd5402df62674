// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// In the command-line modes the console is the process's standard output:
// each of the blocks' console lines appears there exactly once, in NWNI
// mode (scilab-cli) and in NW mode (scilab-adv-cli), whose console print
// writes to standard output too. (The GUI mode, where they also go to the
// console window, is checked by the GUI suite.)

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
root = pexu_toolbox_root();

modes = list( ..
    list("NWNI", pexu_scilab_cli()), ..
    list("NW", pexu_scilab_adv_cli()));
// The simulated bus keeps the register endpoint's last value through the
// ending pass's binding, as a powered device does: the restore's write gets
// it back, and the block counts a non-zero reply as a failed restore.
expected = [
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "              DTN 7"
    "              Default Endpointvalues initialized."
    "              Settings initialized."
    "PEXU-IO-End: Port 888, CS1, Device 1"
    "              Default Endpointvalues restored."];
for k = 1:size(modes)
    [mode, command] = modes(k)(:);
    folder = pexu_case_folder("console_mode_" + mode);
    [status, output] = pexu_run_script_with(command, folder, [
        "exec(""" + root + "/loader.sce"", -1);"
        "loadXcosLibs(); loadScicos();"
        "exec(""" + root + "/demos/pexu_diagrams.sci"", -1);"
        "mprintf(""mode %s\n"", getscilabmode());"
        "pexu_use_simulated_bus();"
        "scicos_simulate(pexu_loopback_diagram(0.1, 5, 0), list(), ""nw"");"]);
    assert_checkequal([mode, string(status)], [mode, "0"]);
    assert_checkequal(grep(output, "mode " + mode) <> [], %t);
    assert_checkequal([mode; pexu_console_lines(output)], [mode; expected]);
end
