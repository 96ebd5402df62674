// Device block: brings one device on the parallel-port bus up when the
// simulation starts (DTN, endpoint defaults, settings) and restores its
// endpoint defaults when it ends. It has no ports: the host still calls it
// at initialisation and ending, which is all it needs.
//
// ipar (28 entries): port, chip select, speed factor, pause factor,
// instance, device, DTN, settings for configuration addresses 16..23,
// defaults for endpoints 2..14.
function [x, y, typ] = PEXU_DEV(job, arg1, arg2)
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
        graphics = arg1.graphics;
        model = arg1.model;
        // Scicos evaluating the diagram before a run: no one to ask.
        [lines, callers] = where();
        evaluating = or(callers == "do_eval");
        // Scicos runs every block's set job before each run: a block whose
        // fields still give what it holds stays as it is.
        held = %f;
        if evaluating then
            held = pexu_dev_held(model, graphics);
        end
        if ~held then
            x = pexu_dev_dialog(x, model, graphics, evaluating);
        end

    case "define" then
        untouched_settings = -ones(8, 1);
        untouched_defaults = -ones(13, 1);
        model = scicos_model();
        model.sim = list("pexu_dev_fnc", 4);
        model.in = [];
        model.out = [];
        model.evtin = [];
        model.evtout = [];
        link = pexu_setting_ranges().fallback;
        model.ipar = [link; 1; 1; 0; untouched_settings; untouched_defaults];
        model.blocktype = "d";
        model.dep_ut = [%f %f];
        exprs = [string(link); "1"; "1"; "0"; ..
                 sci2exp(untouched_settings'); sci2exp(untouched_defaults')];
        gr_i = [];
        x = standard_define([3 2], model, exprs, gr_i);
        x.graphics.style = pexu_dev_style(link(1), link(2), 1, 0);
    end
endfunction

// The set job's dialog, asked again until its answer is valid or cancelled
// (with `quick`, Scicos evaluating the diagram: answered from exprs). The
// valid answer becomes ipar and label; x is unchanged otherwise.
function x = pexu_dev_dialog(x, model, graphics, quick)
    exprs = graphics.exprs;
    [names, counts, bounds] = pexu_dev_fields();
    while %t do
        [ok, values, exprs] = pexu_dialog( ..
            ["Set PEXU_DEV block parameters"; " "; ..
             "Device on the parallel-port bus"; " "], ..
            [pexu_link_labels(); ..
             "Device (bus address 0 to 15)"; ..
             "DTN (0 = no configuration)"; ..
             "Settings (8 values for addresses 16 to 23, -1 = untouched)"; ..
             "Endpoint defaults (13 values for endpoints 2 to 14, -1 = untouched)"], ..
            list("str", 1, "vec", 1, "vec", 1, "vec", 1, "vec", 1, ..
                 "vec", 1, "vec", 1, "vec", -1, "vec", -1), ..
            exprs, quick);
        quick = %f;
        if ~ok then
            break
        end
        [port, cs, speedfactor, pausefactor, instance, device, dtn, settings, defaults] = values(:);
        [port, problem] = pexu_link_problem(port, cs, speedfactor, pausefactor, instance);
        for k = 1:size(names, "*")
            if problem <> [] then
                break
            end
            problem = pexu_field_problem(names(k), values(5 + k), counts(k), bounds(k, 1), bounds(k, 2));
        end
        if problem <> [] then
            message(problem);
            ok = %f;
        end
        if ok then
            model.ipar = [port; cs; speedfactor; pausefactor; instance; ..
                          device; dtn; settings(:); defaults(:)];
            graphics.exprs = exprs;
            graphics.style = pexu_dev_style(port, cs, device, dtn);
            x.graphics = graphics;
            x.model = model;
            break
        end
    end
endfunction

// The fields after the link ones (ipar 6 to 28), as the dialog names them,
// how many values each holds and the values each accepts, [lowest highest].
function [names, counts, bounds] = pexu_dev_fields()
    names = ["Device"; "DTN"; "Settings"; "Endpoint defaults"];
    counts = [1; 1; 8; 13];
    bounds = [0, 15; 0, 255; -1, 255; -1, 65535];
endfunction

// Whether the block already holds what its set job would make of its
// fields before a run: ipar (pexu_fields_held) and the label.
function held = pexu_dev_held(model, graphics)
    [names, counts, bounds] = pexu_dev_fields();
    ipar = model.ipar;
    held = pexu_fields_held(graphics.exprs, ipar, [ones(5, 1); counts], [pexu_link_bounds(); bounds]);
    if held then
        held = isequal(graphics.style, pexu_dev_style(ipar(1), ipar(2), ipar(6), ipar(7)));
    end
endfunction

// Xcos style of a device block: the palette's icon and a label naming the
// device, its DTN and the link it is on (the port in decimal, as the
// console lines give it).
function style = pexu_dev_style(port, cs, device, dtn)
    style = "PEXU_DEV;" + pexu_label_style(msprintf("Device %d, DTN %d<br>%s", ..
                                                    device, dtn, pexu_link_text(port, cs)));
endfunction
