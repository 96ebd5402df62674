// Diagrams of the pexu demos, tests and benchmark, built by script: Scilab
// without its GUI cannot load Xcos files, and a script that builds the
// diagram can also save it as one where the GUI is there.
//
// A block is configured the way Xcos does it from its dialog: the set job
// of its interface function runs with the dialog answered from exprs, so
// the model (ipar, ports) is the one the block itself computes.

// Block `gui` ("PEXU_EP", "GENSIN_f", ...) with its dialog answered by
// exprs, evaluated in `context` (a struct of the diagram's context
// variables, as Scicos passes them; none when left out); an answer the
// block refuses is an error naming the block.
function blk = pexu_configured_block(gui, exprs, context)
    if argn(2) < 3 then
        context = struct();
    end
    execstr("blk = " + gui + "(""define"");");
    blk.graphics.exprs = exprs;
    %scicos_context = context;
    %scicos_prob = %f;
    needcompile = 0;
    scicos_getvalue = setvalue;
    protection = funcprot();
    funcprot(0);
    function message(text)
        error(msprintf("%s: %s\n", gui, strcat(text, " ")));
    endfunction
    funcprot(protection);
    execstr("blk = " + gui + "(""set"", blk);");
endfunction

// The context every diagram here shares (Simulation > Set Context in
// Xcos): the link all its PEXU blocks use, named once. Their Port and Chip
// select fields say PORT and CS.
function context = pexu_link_context()
    context = ["PORT = 888;"; "CS = 1;"];
endfunction

// Device and endpoint blocks on the link of pexu_link_context(), with the
// default speed factor 10 and pause factor 50.
function blk = pexu_link_block(gui, fields)
    [context, ierr] = script2var(pexu_link_context(), struct());
    blk = pexu_configured_block(gui, ["PORT"; "CS"; "10"; "50"; fields], context);
endfunction

// Device block on the shared link. settings: 8 entries, defaults: 13
// entries, -1 for untouched.
function blk = pexu_dev_block(instance, device, dtn, settings, defaults)
    blk = pexu_link_block("PEXU_DEV", [string(instance); string(device); string(dtn); ..
                                       sci2exp(settings); sci2exp(defaults)]);
endfunction

// Endpoint block on the shared link; direction 1 sends its input to the
// endpoint, 0 reads the endpoint into its output.
function blk = pexu_ep_block(instance, device, endpoint, direction)
    blk = pexu_link_block("PEXU_EP", [string(instance); string(device); ..
                                      string(endpoint); string(direction)]);
endfunction

// Appends a block and returns its index in the diagram.
function [scs_m, index] = pexu_place(scs_m, blk)
    index = length(scs_m.objs) + 1;
    scs_m.objs(index) = blk;
endfunction

// Regular link from output [block, port] to input [block, port].
function scs_m = pexu_link(scs_m, from, to)
    scs_m.objs($ + 1) = scicos_link(xx = [0; 0], yy = [0; 0], ct = [1, 1], ..
                                    from = [from, 0], to = [to, 1]);
endfunction

// Event link from event output [block, port] to event input [block, port].
function scs_m = pexu_event_link(scs_m, from, to)
    scs_m.objs($ + 1) = scicos_link(xx = [0; 0], yy = [0; 0], ct = [5, -1], ..
                                    from = [from, 0], to = [to, 1]);
endfunction

// Connects one output to every input in targets (rows [block, port]) with
// split blocks, as Xcos does when one port feeds several: SPLIT_f for
// regular links, CLKSPLIT_f for event links.
function scs_m = pexu_fan(scs_m, from, targets, kind)
    if kind == "event" then
        connect = pexu_event_link;
        splitter = "CLKSPLIT_f";
    else
        connect = pexu_link;
        splitter = "SPLIT_f";
    end
    while size(targets, 1) > 1
        execstr("splitblock = " + splitter + "(""define"");");
        [scs_m, split] = pexu_place(scs_m, splitblock);
        scs_m = connect(scs_m, from, [split, 1]);
        scs_m = connect(scs_m, [split, 1], targets(1, :));
        from = [split, 2];
        targets(1, :) = [];
    end
    scs_m = connect(scs_m, from, targets(1, :));
endfunction

// An empty diagram with the shared link context that runs `steps`
// activations of a clock of `period` seconds starting at time 0; realtime
// 1 paces the run at simulated time with Scicos's own real-time scaling, 0
// runs it as fast as possible (and 2 leaves the pacing to a PEXU_RT block,
// with the scaling off).
function scs_m = pexu_clocked_diagram(title, period, steps, realtime)
    scs_m = scicos_diagram();
    scs_m.props.title = title;
    scs_m.props.context = pexu_link_context();
    scs_m.props.tf = (steps - 0.5) * period;
    scs_m.props.tol(5) = bool2s(realtime == 1);
endfunction

// The real-time clock of the realtime demo: PEXU_RT at `period`.
function clock = pexu_rt_clock_block(period)
    clock = pexu_block("PEXU_RT", "period", period);
endfunction

// A scope of PEXU_RT's lateness in microseconds over the whole run, live,
// in green; 0 to 200 us shows a step that waited as it should along the
// bottom and a late one as a spike.
function scope = pexu_lateness_scope_block(period, steps)
    duration = string(period * steps);
    scope = pexu_configured_block("CSCOPE", ["3 5 1 3 7 9 11 13"; "-1"; "[]"; "[600;380]"; "0"; "200"; ..
                                             duration; string(steps); "0"; "PEXU_RT lateness (us)"]);
endfunction

function clock = pexu_clock_block(period)
    clock = pexu_configured_block("SampleCLK", [string(period); "0"]);
endfunction

// Records its input at each activation into the workspace variable `name`
// (fields time and values) when the simulation ends.
function recorder = pexu_recorder_block(name, steps)
    recorder = pexu_configured_block("TOWS_c", [string(steps); name; "0"]);
endfunction

// A scope of both signals of the loopback demo over the whole run, live:
// what the writer sends in blue, what the reader receives in red; tall
// enough that its time axis keeps its label.
function scope = pexu_loopback_scope_block(period, steps)
    colours = "2 5 1 3 7 9 11 13";
    duration = string(period * steps);
    scope = pexu_configured_block("CSCOPE", [colours; "-1"; "[]"; "[600;460]"; "0"; "4000"; ..
                                             duration; string(steps); "0"; "sent (blue), received (red)"]);
endfunction

// The loopback demo: a device block brings device 1 up (DTN 7, setting 3
// at configuration address 16, endpoint 2 defaulting to 0); one endpoint block
// sends a sine wave (centre 2000, amplitude 1000, 20 steps per period) to
// the device's register endpoint 2, another reads endpoint 3, which loops
// endpoint 2 back. At each step the reader runs before the writer, so it
// receives the value sent one step earlier (the register's default at the
// first step). The sent signal and the received one are recorded in
// pexu_sent and pexu_received, and shown together by a scope.
//
// Instances: device block 1, writer 2, reader 3. with_device %f leaves the
// device block out (nothing then binds the port). With realtime 2 a PEXU_RT
// block is the clock and a second scope shows its lateness.
function scs_m = pexu_loopback_diagram(period, steps, realtime, with_device)
    if argn(2) < 4 then
        with_device = %t;
    end
    scs_m = pexu_clocked_diagram("pexu loopback", period, steps, realtime);
    dtn = 7;
    settings = [3, -ones(1, 7)]; // configuration address 16 = 3, the rest untouched
    defaults = [0, -ones(1, 12)]; // endpoint 2 starts from 0
    if with_device then
        scs_m = pexu_place(scs_m, pexu_dev_block(1, 1, dtn, settings, defaults));
    end

    w = 2 * %pi / (20 * period);
    [scs_m, sine] = pexu_place(scs_m, pexu_configured_block("GENSIN_f", ["1000"; string(w); "0"]));
    [scs_m, centre] = pexu_place(scs_m, pexu_configured_block("CONST_m", "2000"));
    [scs_m, adder] = pexu_place(scs_m, pexu_configured_block("BIGSOM_f", "[1;1]"));
    [scs_m, writer] = pexu_place(scs_m, pexu_ep_block(2, 1, 2, 1));
    [scs_m, reader] = pexu_place(scs_m, pexu_ep_block(3, 1, 3, 0));
    [scs_m, sent] = pexu_place(scs_m, pexu_recorder_block("pexu_sent", steps));
    [scs_m, received] = pexu_place(scs_m, pexu_recorder_block("pexu_received", steps));
    [scs_m, both] = pexu_place(scs_m, pexu_configured_block("MUX", "2"));
    [scs_m, scope] = pexu_place(scs_m, pexu_loopback_scope_block(period, steps));
    clocked = [writer, 1; reader, 1; sent, 1; received, 1; scope, 1];
    if realtime == 2 then
        [scs_m, clock] = pexu_place(scs_m, pexu_rt_clock_block(period));
        [scs_m, micro] = pexu_place(scs_m, pexu_configured_block("GAINBLK_f", "1e6"));
        [scs_m, lateness] = pexu_place(scs_m, pexu_lateness_scope_block(period, steps));
        scs_m = pexu_link(scs_m, [clock, 1], [micro, 1]);
        scs_m = pexu_link(scs_m, [micro, 1], [lateness, 1]);
        clocked = [clocked; lateness, 1];
    else
        [scs_m, clock] = pexu_place(scs_m, pexu_clock_block(period));
    end

    scs_m = pexu_link(scs_m, [sine, 1], [adder, 1]);
    scs_m = pexu_link(scs_m, [centre, 1], [adder, 2]);
    scs_m = pexu_fan(scs_m, [adder, 1], [writer, 1; sent, 1; both, 1], "regular");
    scs_m = pexu_fan(scs_m, [reader, 1], [both, 2; received, 1], "regular");
    scs_m = pexu_link(scs_m, [both, 1], [scope, 1]);
    scs_m = pexu_fan(scs_m, [clock, 1], clocked, "event");
endfunction

// The benchmark diagram: a device block and eight endpoint blocks on
// device 1, all on one clock: four writers, each fed by a constant, to the
// registers 2, 6, 7 and 8, and four readers of endpoints 3 (loopback),
// 4 (counter), 5 (sine) and 15 (echo). With use_pexu %f the endpoint blocks
// are replaced by Scilab's own blocks of the same shape: TRASH_f (one input,
// one event input) for a writer, Counter (one output, one event input) for
// a reader. The real-time benchmark gives its own clock (a block with the
// events on its first event output) and further blocks on the same events.
function scs_m = pexu_endpoint_bank_diagram(period, steps, use_pexu, clock_block, also_activated)
    if argn(2) < 4 then
        clock_block = pexu_clock_block(period);
    end
    if argn(2) < 5 then
        also_activated = list();
    end
    scs_m = pexu_clocked_diagram("pexu endpoint bank", period, steps, 0);
    scs_m = pexu_place(scs_m, pexu_dev_block(1, 1, 0, -ones(1, 8), -ones(1, 13)));
    [scs_m, clock] = pexu_place(scs_m, clock_block);
    activated = [];
    for k = 1:size(also_activated)
        [scs_m, extra] = pexu_place(scs_m, also_activated(k));
        activated = [activated; extra, 1];
    end
    instance = 10;
    for endpoint = [2 6 7 8]
        instance = instance + 1;
        if use_pexu then
            writer = pexu_ep_block(instance, 1, endpoint, 1);
        else
            writer = pexu_configured_block("TRASH_f", " ");
        end
        [scs_m, w] = pexu_place(scs_m, writer);
        [scs_m, source] = pexu_place(scs_m, pexu_configured_block("CONST_m", string(1000 * endpoint)));
        scs_m = pexu_link(scs_m, [source, 1], [w, 1]);
        activated = [activated; w, 1];
    end
    for endpoint = [3 4 5 15]
        instance = instance + 1;
        if use_pexu then
            reader = pexu_ep_block(instance, 1, endpoint, 0);
        else
            reader = pexu_configured_block("Counter", ["1"; "65535"; "1"]);
        end
        [scs_m, r] = pexu_place(scs_m, reader);
        activated = [activated; r, 1];
    end
    scs_m = pexu_fan(scs_m, [clock, 1], activated, "event");
endfunction
