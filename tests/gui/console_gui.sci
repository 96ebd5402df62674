// The GUI test of a console function typed while a diagram runs (from
// gui_test.sce): Scilab's GUI console drops the error of such a line, so the
// refusal must also be printed. A Scilab block calls pexu_read at each
// step of a diagram with a PEXU block; the console window (its diary)
// must show the refusal once, and the error must still be raised.
function [x, y, typ] = PEXU_TEST_CALLER(job, arg1, arg2)
    x = []; y = []; typ = [];
    select job
    case "set" then
        x = arg1;
    case "define" then
        model = scicos_model(sim=list("pexu_test_caller", 5), evtin=1, blocktype="d", dep_ut=[%f, %f]);
        x = standard_define([2, 2], model, [], []);
    end
endfunction

function block = pexu_test_caller(block, flag)
    if flag == 1 then
        global pexu_gui_during;
        if execstr("pexu_read(1, 3)", "errcatch") <> 0 then
            pexu_gui_during = [pexu_gui_during; strcat(lasterror(), " ")];
        end
    end
endfunction

function pexu_gui_refusal_printed(toolbox_dir, out)
    exec(toolbox_dir + "/demos/pexu_diagrams.sci", -1);
    pexu_use_simulated_bus();
    scs_m = pexu_clocked_diagram("during", 0.1, 1, 0);
    // A PEXU block that runs and prints nothing: an endpoint block left
    // without a clock (a device block's lines after the refusal did not all
    // reach the window, which the console-lines check compares).
    scs_m = pexu_place(scs_m, pexu_ep_block(1, 1, 3, 0));
    [scs_m, caller] = pexu_place(scs_m, PEXU_TEST_CALLER("define"));
    [scs_m, clock] = pexu_place(scs_m, pexu_clock_block(0.1));
    scs_m = pexu_event_link(scs_m, [clock, 1], [caller, 1]);
    global pexu_gui_during;
    pexu_gui_during = [];
    // The console window's diary, which the GUI test keeps from its start:
    // what the window showed before the run is left out.
    shown = out + "/console.txt";
    before = size(mgetl(shown), "*");
    scicos_simulate(scs_m, list(), "nw");
    pexu_use_port_library();
    refusal = "pexu_read: refused while a simulation runs";
    raised = pexu_gui_during;
    printed = mgetl(shown);
    printed = printed(before + 1:$);
    pexu_gui_check("a console call during a run is still refused with an error", ..
                   size(grep(raised, refusal), "*") == 1, "raised: " + strcat(raised, " | "));
    pexu_gui_check("a console call refused during a run is printed in the GUI console", ..
                   size(grep(printed, refusal), "*") == 1, "console: " + strcat(printed, " | "));
endfunction
