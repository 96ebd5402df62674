// The pacing block inside PEXU_RT (see PEXU_RT.sci), which sets its
// parameters; it has no dialog of its own.
function [x, y, typ] = PEXU_RT_STEP(job, arg1, arg2)
    x = [];
    y = [];
    typ = [];
    select job
    case "set" then
        x = arg1;
    case "define" then
        model = scicos_model();
        model.sim = list("pexu_rt_fnc", 4);
        model.evtin = 1;
        model.evtout = [1; 1];
        model.out = [1; 1];
        model.out2 = [1; 1];
        model.outtyp = [1; 1];
        model.blocktype = "d";
        model.dep_ut = [%f %f];
        x = standard_define([3 2], model, [], []);
    end
endfunction
