// Real-time clock block: an event source like a sample clock (period,
// offset) whose events fire no earlier than their wall-clock time, paced by
// libpexu's pacer; the blocks it activates do their I/O on time. Its
// outputs are each step's lateness in seconds and the overrun count; at the
// end of a run the console gets one line of how well it kept time.
//
// A masked superblock (model.ipar = 1, so Scicos runs this set job): inside,
// the block pexu_rt_fnc, whose first event output comes back to its own
// event input (one activation per step) and whose second one is the clock's
// output, fired after the wait.
//
// Inner rpar: period, offset, time scale, spin margin (s); ipar: overrun
// policy (0 skip, 1 catch up), priority (0 normal, 1 to 99 real-time).
function [x, y, typ] = PEXU_RT(job, arg1, arg2)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    x = [];
    y = [];
    typ = [];
    select job
    case "set" then
        x = arg1;
        exprs = arg1.graphics.exprs;
        [lines, callers] = where();
        evaluating = or(callers == "do_eval");
        quick = evaluating;
        while %t do
            [ok, values, exprs] = pexu_dialog( ..
                ["Set PEXU_RT block parameters"; " "; ..
                 "Real-time clock: events no earlier than their wall-clock time"; " "], ..
                ["Period (s)"; ..
                 "Offset: time of the first event (s)"; ..
                 "Time scale (wall seconds per simulated second, 1 = real time)"; ..
                 "Spin margin before each deadline (us, 0 = no spin)"; ..
                 "Overrun policy (0 = skip to the next deadline ahead, 1 = catch up)"; ..
                 "Priority (0 = normal, 1 to 99 = real-time where permitted)"], ..
                list("vec", 1, "vec", 1, "vec", 1, "vec", 1, "vec", 1, "vec", 1), ..
                exprs, quick);
            quick = %f;
            if ~ok then
                break
            end
            [period, offset, scale, margin, policy, priority] = values(:);
            problem = pexu_real_problem("Period", period, 0, %f);
            if problem == [] then
                problem = pexu_real_problem("Offset", offset, 0, %t);
            end
            if problem == [] then
                problem = pexu_real_problem("Time scale", scale, 0, %f);
            end
            if problem == [] then
                problem = pexu_real_problem("Spin margin", margin, 0, %t);
            end
            if problem == [] then
                problem = pexu_field_problem("Overrun policy", policy, 1, 0, 1);
            end
            if problem == [] then
                problem = pexu_field_problem("Priority", priority, 1, 0, 99);
            end
            if problem <> [] then
                message(problem);
                ok = %f;
            end
            if ok then
                rpar = [period; offset; scale; margin * 1e-6];
                ipar = [policy; priority];
                x.model.rpar = pexu_rt_diagram(rpar, ipar);
                x.graphics.exprs = exprs;
                x.graphics.style = pexu_rt_style(period);
                break
            end
        end
        if evaluating then
            pexu_rt_note_scaling();
        end

    case "define" then
        period = 0.001;
        margin = 50; // us: libpexu's PEXU_PACE_DEFAULT_MARGIN (pexu.h), measured
        exprs = [string(period); "0"; "1"; string(margin); "0"; "0"];
        model = scicos_model();
        model.sim = "csuper";
        model.out = [1; 1];
        model.out2 = [1; 1];
        model.outtyp = [1; 1];
        model.evtout = 1;
        model.blocktype = "h";
        model.firing = %f;
        model.dep_ut = [%f %f];
        model.ipar = 1; // masked: Scicos runs this set job, not the inner block's
        model.rpar = pexu_rt_diagram([period; 0; 1; margin * 1e-6], [0; 0]);
        gr_i = [];
        x = standard_define([3 2], model, exprs, gr_i);
        x.graphics.style = pexu_rt_style(period);
    end
endfunction

// The diagram inside the block: the pacing block, its step fed back to its
// own event input, its tick and its two outputs led out.
function diagram = pexu_rt_diagram(rpar, ipar)
    // Scicos's port blocks, for a script that has not loaded them (they
    // vanish with this function).
    if ~isdef("CLKOUTV_f") then
        loadXcosLibs();
    end
    step = PEXU_RT_STEP("define");
    step.model.rpar = rpar;
    step.model.ipar = ipar;
    step.model.firing = [rpar(2); -1]; // the first step at the offset, no tick yet
    step.graphics.orig = [100, 100];
    step.graphics.pein = 5;
    step.graphics.peout = [5; 6];
    step.graphics.pout = [7; 8];

    tick = CLKOUTV_f("define");
    tick.graphics.orig = [110, 40];
    tick.graphics.exprs = "1";
    tick.model.ipar = 1;
    tick.graphics.pein = 6;
    lateness = pexu_rt_output(1, [200, 120], 7);
    overruns = pexu_rt_output(2, [200, 80], 8);

    diagram = scicos_diagram();
    diagram.objs(1) = step;
    diagram.objs(2) = tick;
    diagram.objs(3) = lateness;
    diagram.objs(4) = overruns;
    diagram.objs(5) = scicos_link(xx = [110; 110; 90; 90; 110], yy = [90; 80; 80; 160; 150], ..
                                  ct = [5, -1], from = [1, 1, 0], to = [1, 1, 1]);
    diagram.objs(6) = scicos_link(xx = [130; 120], yy = [90; 60], ct = [5, -1], from = [1, 2, 0], to = [2, 1, 1]);
    diagram.objs(7) = scicos_link(xx = [160; 200], yy = [130; 130], ct = [1, 1], from = [1, 1, 0], to = [3, 1, 1]);
    diagram.objs(8) = scicos_link(xx = [160; 200], yy = [110; 90], ct = [1, 1], from = [1, 2, 0], to = [4, 1, 1]);
endfunction

function port = pexu_rt_output(number, orig, link)
    port = OUT_f("define");
    port.graphics.orig = orig;
    port.graphics.exprs = string(number);
    port.model.ipar = number;
    port.graphics.pin = link;
endfunction

// Xcos style: the clock's icon and a label with its period.
function style = pexu_rt_style(period)
    style = "PEXU_RT;" + pexu_label_style("Real-time clock<br>period " + pexu_period_text(period));
endfunction

// "1 ms", "250 us", "2 s", as the end-of-run line gives a period.
function text = pexu_period_text(period)
    if period >= 1 then
        text = msprintf("%s s", string(period));
    elseif period >= 1e-3 then
        text = msprintf("%s ms", string(period * 1e3));
    else
        text = msprintf("%s us", string(period * 1e6));
    end
endfunction

// Scicos's own real-time scaling (Simulation > Setup) paces every step as
// well: say so once per run, as the diagram is evaluated before it.
function pexu_rt_note_scaling()
    // do_eval's own argument: the diagram being evaluated.
    if ~isdef("scs_m") then
        return
    end
    if typeof(scs_m) <> "diagram" then
        return
    end
    scaling = scs_m.props.tol(5);
    if scaling <> 0 then
        mprintf("PEXU-RT: the diagram''s own real-time scaling is also on (%s, Simulation > Setup): " + ..
                "both pace this run; set it to 0 to leave the pacing to PEXU_RT\n", string(scaling));
    end
endfunction
