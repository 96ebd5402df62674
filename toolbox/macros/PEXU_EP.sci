// Endpoint block: exchanges one value with one endpoint of one device at
// each activation of its event input. Direction 1 sends the block's input
// to the device; direction 0 reads the endpoint into the block's output.
//
// ipar (8 entries): port, chip select, speed factor, pause factor,
// instance, device, endpoint, direction.
function [x, y, typ] = PEXU_EP(job, arg1, arg2)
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
            held = pexu_ep_held(model, graphics);
        end
        if held then
            pexu_report_unactivated(model, graphics);
        else
            x = pexu_ep_dialog(x, model, graphics, evaluating);
            if evaluating then
                pexu_report_unactivated(x.model, x.graphics);
            end
        end

    case "define" then
        direction = 1;
        model = scicos_model();
        model.sim = list("pexu_ep_fnc", 4);
        model.in = 1;
        model.in2 = 1;
        model.intyp = 1;
        model.out = [];
        model.evtin = 1;
        model.evtout = [];
        link = pexu_setting_ranges().fallback;
        model.ipar = [link; 1; 1; 2; direction];
        model.blocktype = "d";
        model.dep_ut = [%f %f];
        exprs = [string(link); "1"; "1"; "2"; string(direction)];
        gr_i = [];
        x = standard_define([3 2], model, exprs, gr_i);
        x.graphics.style = pexu_ep_style(link(1), link(2), 1, 2, direction);
    end
endfunction

// The set job's dialog, asked again until its answer is valid or cancelled
// (with `quick`, Scicos evaluating the diagram: answered from exprs). The
// valid answer becomes ipar, ports and label; x is unchanged otherwise.
function x = pexu_ep_dialog(x, model, graphics, quick)
    exprs = graphics.exprs;
    [names, bounds] = pexu_ep_fields();
    while %t do
        [ok, values, exprs] = pexu_dialog( ..
            ["Set PEXU_EP block parameters"; " "; ..
             "Endpoint of a device on the parallel-port bus"; " "], ..
            [pexu_link_labels(); ..
             "Device (bus address 0 to 15)"; ..
             "Endpoint (0 to 15)"; ..
             "Direction (1 = input to device, 0 = device to output)"], ..
            list("str", 1, "vec", 1, "vec", 1, "vec", 1, "vec", 1, ..
                 "vec", 1, "vec", 1, "vec", 1), ..
            exprs, quick);
        quick = %f;
        if ~ok then
            break
        end
        [port, cs, speedfactor, pausefactor, instance, device, endpoint, direction] = values(:);
        [port, problem] = pexu_link_problem(port, cs, speedfactor, pausefactor, instance);
        for k = 1:size(names, "*")
            if problem <> [] then
                break
            end
            problem = pexu_field_problem(names(k), values(5 + k), 1, bounds(k, 1), bounds(k, 2));
        end
        if problem <> [] then
            message(problem);
            ok = %f;
        end
        if ok then
            [model, graphics, ok] = pexu_ep_ports(model, graphics, direction);
        end
        if ok then
            model.ipar = [port; cs; speedfactor; pausefactor; instance; ..
                          device; endpoint; direction];
            graphics.exprs = exprs;
            graphics.style = pexu_ep_style(port, cs, device, endpoint, direction);
            x.graphics = graphics;
            x.model = model;
            break
        end
    end
endfunction

// The fields after the link ones (ipar 6 to 8), as the dialog names them,
// and the values each accepts, [lowest highest].
function [names, bounds] = pexu_ep_fields()
    names = ["Device"; "Endpoint"; "Direction"];
    bounds = [0, 15; 0, 15; 0, 1];
endfunction

// Whether the block already holds what its set job would make of its
// fields before a run: ipar (pexu_fields_held), the label and the ports.
function held = pexu_ep_held(model, graphics)
    [names, bounds] = pexu_ep_fields();
    ipar = model.ipar;
    held = pexu_fields_held(graphics.exprs, ipar, ones(8, 1), [pexu_link_bounds(); bounds]);
    if held then
        held = isequal(graphics.style, pexu_ep_style(ipar(1), ipar(2), ipar(6), ipar(7), ipar(8))) & ..
               pexu_ep_ports_fit(model, graphics, ipar(8));
    end
endfunction

// One scalar input towards the device, or one scalar output from it; the
// event input stays in both directions. set_io is skipped when the block
// already has these ports: Scicos runs every set job again before each
// run, and set_io costs close to a millisecond each time.
function [model, graphics, ok] = pexu_ep_ports(model, graphics, direction)
    ok = %t;
    if pexu_ep_ports_fit(model, graphics, direction) then
        return
    end
    scalar_double = list([1 1], 1);
    if direction == 1 then
        [model, graphics, ok] = set_io(model, graphics, scalar_double, list(), 1, []);
    else
        [model, graphics, ok] = set_io(model, graphics, list(), scalar_double, 1, []);
    end
endfunction

// Whether the model and graphics already hold what set_io would make of
// the ports of `direction`: sizes, types and the graphics' port vectors.
function fits = pexu_ep_ports_fit(model, graphics, direction)
    sending = direction == 1;
    data_in = ones(bool2s(sending), 1);
    data_out = ones(bool2s(~sending), 1);
    fits = isequal(model.in, data_in) & isequal(model.in2, data_in) & isequal(model.intyp, 1) & ..
           isequal(model.out, data_out) & isequal(model.out2, data_out) & isequal(model.outtyp, 1) & ..
           isequal(model.evtin, 1) & isequal(model.evtout, []) & ..
           size(graphics.pin, "*") == size(data_in, "*") & ..
           size(graphics.pout, "*") == size(data_out, "*") & ..
           size(graphics.pein, "*") == 1 & size(graphics.peout, "*") == 0 & ..
           isequal(graphics.in_implicit, pexu_explicit_ports(data_in)) & ..
           isequal(graphics.out_implicit, pexu_explicit_ports(data_out));
endfunction

// graphics.in_implicit / out_implicit as set_io gives them for explicit ports.
function kinds = pexu_explicit_ports(ports)
    kinds = [];
    if ports <> [] then
        kinds = "E";
    end
endfunction

// Xcos style of an endpoint block: the icon of its direction (the palette's
// PEXU_EP sends to the device, PEXU_EP_read reads it) and a label naming
// the device, the endpoint, where the data goes and the link it is on.
function style = pexu_ep_style(port, cs, device, endpoint, direction)
    if direction == 1 then
        icon = "PEXU_EP";
        flow = "input → device";
    else
        icon = "PEXU_EP_read";
        flow = "device → output";
    end
    style = icon + ";" + pexu_label_style(msprintf("Device %d, EP %d<br>%s<br>%s", ..
                                                   device, endpoint, flow, pexu_link_text(port, cs)));
endfunction
