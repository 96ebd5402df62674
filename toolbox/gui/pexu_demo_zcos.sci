// The demos as Xcos files: the diagrams the command-line demos build by
// script (demos/pexu_diagrams.sci), laid out for a person to read and saved
// as demos/*.zcos by make_demo_zcos.sce. The GUI test opens each file and
// checks that it runs like its command-line twin.

// One row per .zcos: its name in demos/, the command-line demo it matches
// and the diagram that demo runs.
function demos = pexu_zcos_demos()
    demos = ["pexu_loopback", "pexu_loopback.dem.sce", "pexu_loopback_diagram(0.1, 20, 0)"; ..
             "pexu_loopback_realtime", "pexu_loopback_realtime.dem.sce", "pexu_loopback_diagram(0.02, 100, 2)"];
endfunction

// Context of every demo diagram, which Xcos evaluates before each run: the
// link its PEXU blocks share, and the simulated bus unless PEXU_PORT_LIBRARY
// already names a port library (pexu_demo_bus says so in the console).
function context = pexu_demo_context()
    context = [pexu_link_context();
               "// The simulated bus (libpexusim) for this session, unless PEXU_PORT_LIBRARY";
               "// names a port library (the parallel-port backend, to drive a real device).";
               "pexu_demo_bus();"];
endfunction

// Where the blocks of the loopback diagram go (PEXU_RT in the clock's place
// in the realtime demo, its lateness gain and scope below the first scope):
// one row per block, its
// interface function, which one of that kind in diagram order, and x, y,
// width, height in Xcos coordinates (y grows downwards). Everything, labels
// included, fits the window Xcos opens a file in (about 590 by 390 points
// of diagram at zoom 1), so the diagram is seen whole without scrolling.
// The clock's event bus runs along y = 95 above every block it drives; the
// blocks it drives stand left to right in the order the diagram fans the
// clock out, so the bus never doubles back. The data splits, in diagram
// order, stand where the picture shows the data flow: the sent value
// splits before the writer (down to the sent line at y = 255, which runs
// below the writer's label) and again before its recorder (up to the
// scope's multiplexer); the received value splits after the reader, and
// its line to the multiplexer runs across above the received recorder and
// rises just before the multiplexer, clear of the sent recorder (late_rises:
// the inputs, as block, which one of that kind, port, whose line from a
// split runs across before it rises). The multiplexer and its label stand
// above the scope's label; the recorders are wide enough for
// "pexu_received [20]".
function [places, event_bus_y, data_splits, late_rises] = pexu_loopback_layout()
    places = ["SampleCLK", "1",  "20",  "10", "40", "40"; ..
              "PEXU_DEV",  "1", "100",   "5", "60", "40"; ..
              "GENSIN_f",  "1",  "10", "125", "60", "40"; ..
              "CONST_m",   "1",  "20", "190", "40", "40"; ..
              "BIGSOM_f",  "1",  "95", "130", "40", "60"; ..
              "PEXU_EP",   "1", "165", "140", "60", "40"; ..
              "PEXU_EP",   "2", "240", "290", "60", "40"; ..
              "TOWS_c",    "1", "285", "235", "115", "40"; ..
              "TOWS_c",    "2", "338", "330", "150", "40"; ..
              "MUX",       "1", "450", "105", "20", "50"; ..
              "CSCOPE",    "1", "490", "145", "40", "40"; ..
              "PEXU_RT",   "1",  "20",  "10", "60", "40"; ..
              "GAINBLK_f", "1", "430", "235", "30", "30"; ..
              "CSCOPE",    "2", "490", "230", "40", "40"];
    event_bus_y = 95;
    data_splits = [145, 160; 255, 255; 322, 310];
    late_rises = ["MUX", "1", "2"];
endfunction

// The diagram of demo row `demo` (see pexu_zcos_demos), laid out, with the
// demo context.
function scs_m = pexu_demo_diagram(demo)
    execstr("scs_m = " + demo(3) + ";");
    [places, event_bus_y, data_splits, late_rises] = pexu_loopback_layout();
    scs_m = pexu_layout_diagram(scs_m, places, event_bus_y, data_splits, late_rises);
    scs_m.props.context = pexu_demo_context();
endfunction

function split = pexu_is_split(o)
    split = %f;
    if typeof(o) == "Block" then
        split = or(o.gui == ["SPLIT_f", "CLKSPLIT_f"]);
    end
endfunction

// Places every block as `places` says (an unplaced block is an error, so a
// changed diagram cannot slip out unlaid), each data split at its point of
// data_splits (rows x, y, in diagram order) and each event split on the
// event bus above the block its first branch drives, and routes every link
// with right angles between the ports (see late_rises in
// pexu_loopback_layout).
function scs_m = pexu_layout_diagram(scs_m, places, event_bus_y, data_splits, late_rises)
    seen = struct();
    rising_late = []; // rows [block, port]
    for k = 1:length(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) <> "Block" | pexu_is_split(o) then
            continue
        end
        if isfield(seen, o.gui) then
            seen(o.gui) = seen(o.gui) + 1;
        else
            seen(o.gui) = 1;
        end
        row = find(places(:, 1) == o.gui & places(:, 2) == string(seen(o.gui)));
        if row == [] then
            error(msprintf("pexu_layout_diagram: no place for %s number %d\n", o.gui, seen(o.gui)));
        end
        o.graphics.orig = evstr(places(row, 3:4));
        o.graphics.sz = evstr(places(row, 5:6));
        scs_m.objs(k) = o;
        for late = find(late_rises(:, 1) == o.gui & late_rises(:, 2) == string(seen(o.gui)))
            rising_late = [rising_late; k, evstr(late_rises(late, 3))];
        end
    end

    split_size = [7, 7];
    data_split = 0;
    // Split by split in place: a copy of a split held while it moves would
    // leave the links from its second output unconnected.
    for k = 1:length(scs_m.objs)
        if ~pexu_is_split(scs_m.objs(k)) then
            continue
        end
        if scs_m.objs(k).gui == "CLKSPLIT_f" then
            first_branch = pexu_link_at(scs_m, "from", k, 1);
            point = [pexu_port_point(scs_m, first_branch, "to")(1), event_bus_y];
        else
            data_split = data_split + 1;
            if data_split > size(data_splits, 1) then
                error(msprintf("pexu_layout_diagram: no place for data split number %d\n", data_split));
            end
            point = data_splits(data_split, :);
        end
        scs_m.objs(k).graphics.orig = point - split_size / 2;
        scs_m.objs(k).graphics.sz = split_size;
    end

    for k = 1:length(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) == "Link" then
            rises_late = %f;
            if rising_late <> [] then
                rises_late = or(rising_late(:, 1) == o.to(1) & rising_late(:, 2) == o.to(2));
            end
            [scs_m.objs(k).xx, scs_m.objs(k).yy] = pexu_link_route(scs_m, o, rises_late);
        end
    end
endfunction

// The link whose end `side` ("from" or "to") is [block, port].
function link = pexu_link_at(scs_m, side, block, port)
    for k = 1:length(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) == "Link" then
            ends = o(side);
            if ends(1) == block & ends(2) == port then
                link = o;
                return
            end
        end
    end
    error(msprintf("pexu_link_at: nothing linked at %s of block %d port %d\n", side, block, port));
endfunction

// Where `link` meets the block at its end `side`: data inputs on the left
// side and outputs on the right, event inputs on top and outputs at the
// bottom, each side's ports spread evenly; a split at its centre.
function point = pexu_port_point(scs_m, link, side)
    ends = link(side);
    o = scs_m.objs(ends(1));
    if pexu_is_split(o) then
        point = o.graphics.orig + o.graphics.sz / 2;
        return
    end
    x = o.graphics.orig(1);
    y = o.graphics.orig(2);
    w = o.graphics.sz(1);
    h = o.graphics.sz(2);
    is_event = link.ct(2) == -1;
    port = ends(2);
    if is_event & side == "from" then
        n = size(o.graphics.peout, "*");
        point = [x + w * port / (n + 1), y + h];
    elseif is_event then
        n = size(o.graphics.pein, "*");
        point = [x + w * port / (n + 1), y];
    elseif side == "from" then
        n = size(o.graphics.pout, "*");
        point = [x + w, y + h * port / (n + 1)];
    else
        n = size(o.graphics.pin, "*");
        point = [x, y + h * port / (n + 1)];
    end
endfunction

// Right-angled route of a link. Events run down from a block to the bus and
// along the bus from a split before they drop to their block. Data runs
// across from a block, and from a split first along the split's column,
// then across to its block; with rises_late, across first and along the
// block's column just before it.
function [xx, yy] = pexu_link_route(scs_m, link, rises_late)
    a = pexu_port_point(scs_m, link, "from");
    b = pexu_port_point(scs_m, link, "to");
    from_split = pexu_is_split(scs_m.objs(link.from(1)));
    to_split = pexu_is_split(scs_m.objs(link.to(1)));
    approach = 20; // how far before its block a line rising late turns
    if a(1) == b(1) | a(2) == b(2) then
        corners = [];
    elseif link.ct(2) == -1 & from_split then
        corners = [b(1), a(2)];
    elseif link.ct(2) == -1 then
        corners = [a(1), b(2)];
    elseif rises_late then
        corners = [b(1) - approach, a(2); b(1) - approach, b(2)];
    elseif from_split then
        corners = [a(1), b(2)];
    elseif to_split then
        corners = [b(1), a(2)];
    else
        middle = (a(1) + b(1)) / 2;
        corners = [middle, a(2); middle, b(2)];
    end
    route = [a; corners; b];
    xx = route(:, 1);
    yy = route(:, 2);
endfunction
