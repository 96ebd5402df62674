// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// An endpoint block whose port a hand-edited diagram made int8 (the
// dialog never does) says so in one line at initialisation and stays
// inert: it neither reads nor writes 8 bytes into the host's 1-byte
// buffer. The device block beside it works as usual.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);

folder = pexu_case_folder("port_types");
[status, output] = pexu_run_in_host(folder, [
    // The set job that scicos_simulate runs first keeps the output int8.
    "function [x, y, typ] = PEXU_EP_INT8(job, arg1, arg2)"
    "    x = []; y = []; typ = [];"
    "    if job == ""set"" then"
    "        x = PEXU_EP(""set"", arg1);"
    "        x.model.outtyp = 5;"
    "    else"
    "        [x, y, typ] = PEXU_EP(job, arg1, arg2);"
    "    end"
    "endfunction"
    "pexu_use_simulated_bus();"
    "scs_m = scicos_diagram();"
    "scs_m.props.tf = 0.5;"
    "[scs_m, d] = pexu_place(scs_m, pexu_dev_block(1, 1, 7, -ones(1, 8), -ones(1, 13)));"
    "reader = pexu_ep_block(2, 1, 3, 0);"
    "reader.gui = ""PEXU_EP_INT8"";"
    "reader.model.outtyp = 5;"
    "[scs_m, r] = pexu_place(scs_m, reader);"
    "[scs_m, c] = pexu_place(scs_m, pexu_configured_block(""SampleCLK"", [""0.1""; ""0""]));"
    "scs_m = pexu_event_link(scs_m, [c, 1], [r, 1]);"
    // An int8 input, converted to double.
    "[scs_m, v] = pexu_place(scs_m, pexu_configured_block(""CONVERT"", [""5""; ""1""; ""0""]));"
    "scs_m = pexu_link(scs_m, [r, 1], [v, 1]);"
    "Info = scicos_simulate(scs_m, list(), ""nw"");"
    "cpr = Info(2);"
    "mputl(typeof(cpr.state.outtb(1)) + "" "" + string(inttype(cpr.state.outtb(1))), ""link_type.txt"");"]);
assert_checkequal(status, 0);
// The host really gave the block an int8 output.
assert_checkequal(mgetl(fullfile(folder, "link_type.txt")), "int8 1");
assert_checkequal(pexu_console_lines(output), [
    "PEXU-IO-Init: Port 888, CS1, Device 1"
    "              DTN 7"
    "PEXU-IO-Error: Device 1, EP 3: output 1 is int8, not real double"
    "PEXU-IO-End: Port 888, CS1, Device 1"]);
