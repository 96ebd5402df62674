// The toolbox in Scilab with its GUI (run by scripts/test.d/50-gui.sh
// through run_scilab_gui.sh, on a virtual display): builds and loads the
// toolbox, looks for the PEXU palette in Xcos's palette browser and the
// styles it ends with, opens each block's help page by name as the block's
// context menu does, runs each demo .zcos and checks its scope, presses
// Start on the loopback demo open in Xcos, and takes a screenshot of Xcos
// with the palette, the demo and its scope.
//
// Environment: PEXU_GUI_OUT, the folder for the results. It receives
//   results.txt  one line per check: "pass NAME" or "fail NAME: why"
//   NAME.csv     the table of each demo NAME.zcos (as the command-line demo
//                writes it), for the caller to compare with the twin's
//   NAME-scope.png, start-scope.png  the screen where the scope window of
//                each run stands (pexu_scope_place)
//   shot.png     the screenshot after Start
//   after-dialog.png  the screen after the endpoint block's dialog
//   watch.png    the screen while pexu_watch plots the simulated counter
//   console.txt  what Scilab's console window showed
// and each demo's console lines appear on standard output between the
// lines "== zcos NAME begin" and "== zcos NAME end".

// Records one check; results.txt is rewritten each time, so a run cut
// short still tells how far it came.
function pexu_gui_check(name, ok, why)
    global pexu_gui_results pexu_gui_results_file;
    if ok then
        line = "pass " + name;
    else
        line = "fail " + name + ": " + why;
    end
    pexu_gui_results = [pexu_gui_results; line];
    mputl(pexu_gui_results, pexu_gui_results_file);
endfunction

// A line on the process's standard output, in order with libpexu's console
// lines (which it flushes one by one).
function pexu_gui_mark(text)
    host("echo ''" + text + "''");
endfunction

// Names of the blocks of the palette `name` in Xcos's palette browser, []
// when the browser has no such palette.
function blocks = pexu_palette_blocks(name)
    jimport org.scilab.modules.xcos.palette.PaletteManager;
    manager = PaletteManager.getInstance();
    blocks = pexu_palette_entries_under(manager.getRoot(), name, "name");
endfunction

// Where the palettes named `name` stand in the browser: for each, the name
// of its category ("" at the top, beside the categories).
function places = pexu_palette_places(name)
    jimport org.scilab.modules.xcos.palette.PaletteManager;
    manager = PaletteManager.getInstance();
    root = manager.getRoot();
    places = [];
    for k = 0:root.getChildCount() - 1
        node = root.getChildAt(k);
        if node.getName() == name then
            places = [places; ""];
        elseif ~node.isLeaf() then
            for j = 0:node.getChildCount() - 1
                palette = node.getChildAt(j);
                if palette.getName() == name then
                    places = [places; node.getName()];
                end
            end
        end
    end
endfunction

// Depth first through the browser's categories (the palettes stand under
// the category "Palettes"): each block's name, or the file of its palette
// icon (what = "icon").
function entries_found = pexu_palette_entries_under(category, name, what)
    entries_found = [];
    for k = 0:category.getChildCount() - 1
        node = category.getChildAt(k);
        if node.getName() == name then
            entries = node.getBlock();
            for j = 0:entries.size() - 1
                entry = entries.get(j);
                if what == "icon" then
                    icon = entry.getIcon();
                    entries_found = [entries_found; icon.getEvaluatedPath()];
                else
                    entries_found = [entries_found; entry.getName()];
                end
            end
            return
        end
        if ~node.isLeaf() then
            entries_found = pexu_palette_entries_under(node, name, what);
            if entries_found <> [] then
                return
            end
        end
    end
endfunction

// Opens the help page of topic as the Block Help item of a block's context
// menu in Xcos does: with doc where this Scilab has it (from 2026.0 help no
// longer opens the help browser), else with help.
function pexu_open_help(topic)
    if exists("doc") then
        doc(topic);
    else
        help(topic);
    end
endfunction

// The page the help browser shows after pexu_open_help(topic).
function page = pexu_help_page(topic)
    pexu_open_help(topic);
    jimport org.scilab.modules.gui.helpbrowser.ScilabHelpBrowser;
    page = "";
    for attempt = 1:20
        browser = ScilabHelpBrowser.getHelpBrowserWithoutCreation();
        if typeof(browser) == "_EObj" then
            page = browser.getCurrentID();
            if page == topic then
                break
            end
        end
        sleep(250);
    end
endfunction

// The styles the PEXU palette ends with in Xcos's style sheet, as a block
// from it is drawn: its own style (the palette style it names, then the
// label keys of its set job) resolved against the sheet gives the
// toolbox's drawing for its icon and direction as a labelled shape, and
// shows its label. The palette's icon styles are PEXU_DEV, PEXU_EP and PEXU_RT, and
// PEXU_EP_read, which load_palette.sce copies from PEXU_EP, differs from
// its original in the image alone. The palette browser shows the toolbox's
// palette icons.
function pexu_check_palette_styles(toolbox_dir)
    jimport org.scilab.modules.xcos.Xcos;
    jimport java.util.HashMap;
    xcos_instance = Xcos.getInstance();
    sheet = xcos_instance.getStyleSheet();

    // What a user drags from the palette (the saved instances), and an
    // endpoint block turned to reading by its set job.
    blocks = list();
    for name = ["PEXU_DEV", "PEXU_EP", "PEXU_RT"]
        load(toolbox_dir + "/images/h5/" + name + ".sod");
        blocks($ + 1) = scs_m;
    end
    blocks($ + 1) = pexu_ep_block(3, 1, 3, 0);
    for k = 1:size(blocks)
        blk = blocks(k);
        own = blk.graphics.style;
        icon = part(own, 1:strindex(own, ";")(1) - 1);
        label = part(own, strindex(own, "displayedLabel=") + length("displayedLabel="):length(own));
        style = sheet.getCellStyle(own, HashMap.new());
        shown = style.toString();
        drawing = "/images/svg/" + icon + ".svg";
        ok = %t;
        for key = ["image", "shape", "noLabel", "displayedLabel"]
            ok = ok & style.containsKey(key);
        end
        if ok then
            image = style.get("image");
            ok = part(image, length(image) - length(drawing) + 1:length(image)) == drawing & ..
                 style.get("shape") == "label" & style.get("noLabel") == "0" & ..
                 style.get("displayedLabel") == label;
        end
        pexu_gui_check(msprintf("%s block styled %s draws %s and shows its label", blk.gui, icon, drawing), ..
                       ok, "style """ + own + """ resolves to " + shown);
    end

    keys = list();
    images = [];
    for name = ["PEXU_EP", "PEXU_EP_read"]
        // A copy: the sheet's own style must keep its image.
        named = sheet.getCellStyle(name, HashMap.new());
        style = HashMap.new(named);
        key_set = style.keySet();
        key_text = key_set.toString();
        keys($ + 1) = gsort(strsplit(part(key_text, 2:length(key_text) - 1), ", "), "g", "i");
        images = [images; style.get("image")];
        style.remove("image");
        keys($ + 1) = style.toString();
    end
    pexu_gui_check("palette style PEXU_EP_read is PEXU_EP with its own image", ..
                   isequal(keys(1), keys(3)) & keys(2) == keys(4) & images(1) <> images(2), ..
                   "PEXU_EP " + keys(2) + ", PEXU_EP_read " + keys(4));

    // A block dragged from the palette: Xcos gives it the palette's style
    // alone, its interface function's name.
    for name = ["PEXU_DEV", "PEXU_EP", "PEXU_RT"]
        execstr("blk = " + name + "(""define"");");
        own = blk.graphics.style;
        label = part(own, strindex(own, "displayedLabel=") + length("displayedLabel="):length(own));
        style = sheet.getCellStyle(name, HashMap.new());
        ok = style.containsKey("noLabel") & style.containsKey("displayedLabel");
        if ok then
            ok = style.get("noLabel") == "0" & style.get("displayedLabel") == label;
        end
        pexu_gui_check(msprintf("%s dragged from the palette shows its label ""%s""", name, label), ok, ..
                       "palette style " + name + " resolves to " + style.toString());
    end

    icons = pexu_palette_icons("PEXU");
    expected = pathconvert(toolbox_dir + "/images/gif/" + ["PEXU_DEV"; "PEXU_EP"; "PEXU_RT"] + ".png", %f);
    pexu_gui_check("palette browser shows the toolbox''s icons", ..
                   isequal(gsort(pathconvert(icons, %f), "g", "i"), expected), ..
                   "icons " + strcat(string(icons), ", "));
endfunction

// Palette icon files of the palette `name` in Xcos's palette browser.
function icons = pexu_palette_icons(name)
    jimport org.scilab.modules.xcos.palette.PaletteManager;
    manager = PaletteManager.getInstance();
    icons = pexu_palette_entries_under(manager.getRoot(), name, "icon");
endfunction

// The set job, answered as the block dialog would be, gives each block the
// icon and the label of its new parameters.
function pexu_check_labels()
    cases = list( ..
        list(pexu_ep_block(2, 4, 5, 1), "PEXU_EP;", "Device 4, EP 5<br>input → device"), ..
        list(pexu_ep_block(3, 9, 3, 0), "PEXU_EP_read;", "Device 9, EP 3<br>device → output"), ..
        list(pexu_dev_block(1, 6, 7, -ones(1, 8), -ones(1, 13)), "PEXU_DEV;", ..
             "Device 6, DTN 7<br>Port 888, CS1"));
    for k = 1:size(cases)
        [blk, icon, label] = cases(k)(:);
        style = blk.graphics.style;
        ok = part(style, 1:length(icon)) == icon & strindex(style, "displayedLabel=" + label) <> [];
        pexu_gui_check(blk.gui + " set job shows """ + label + """", ok, "style " + style);
    end
endfunction

// What a diagram computes: its final time and tolerances (real-time
// scaling among them), and each block's interface function, parameters
// and sizes of ports, in diagram order. Placement is left out: the .zcos
// files are laid out, the script-built diagrams are not.
function summary = pexu_diagram_summary(scs_m)
    summary = ["tf " + string(scs_m.props.tf); "tol " + strcat(string(scs_m.props.tol), " ")];
    for k = 1:length(scs_m.objs)
        o = scs_m.objs(k);
        if typeof(o) == "Block" then
            summary = [summary; strcat([o.gui; o.graphics.exprs(:); ..
                                        sci2exp(o.model.in); sci2exp(o.model.out)], " | ")];
        end
    end
endfunction

// Where the scope window of a run is put for its screenshot, [x, y, width,
// height] on the virtual screen: the lower left, over the palette browser's
// list of palettes and clear of the demo's blocks.
function place = pexu_scope_place()
    place = [0, 420, 700, 300];
endfunction

// The one graphic window that opened since `before` (winsid() then), []
// when none or several did.
function figure_handle = pexu_new_window(before)
    opened = setdiff(winsid(), before);
    figure_handle = [];
    if size(opened, "*") == 1 then
        figure_handle = findobj("figure_id", opened);
    end
endfunction

// The scope window of a run: one new window whose curves are the sent
// signal in blue (colour 2) and the received one in red (colour 5), each
// point the value the run recorded; moved to `place` (pexu_scope_place()
// when left out; [x, y] moves it and keeps its size) and taken as `shot`,
// the part of the screen it covers.
function pexu_check_scope(name, before, shot, place)
    scope = pexu_new_window(before);
    pexu_gui_check(name + " opens one scope window", scope <> [], ..
                   "graphic windows " + sci2exp(winsid()) + " after the run, " + sci2exp(before) + " before");
    if scope == [] then
        return
    end
    curves = scope.children(1).children;
    curves = curves(curves.type == "Polyline");
    blue = curves(curves.foreground == 2);
    red = curves(curves.foreground == 5);
    ok = size(blue, "*") == 1 & size(red, "*") == 1;
    if ok then
        ok = isequal(blue.data(:, 2), pexu_sent.values) & isequal(red.data(:, 2), pexu_received.values);
    end
    pexu_gui_check(name + " scope shows the sent (blue) and received (red) value of every step", ok, ..
                   "curves of colours " + sci2exp(curves.foreground) + ", or their points differ from the recorded signals");
    if argn(2) < 4 then
        place = pexu_scope_place();
    end
    scope.figure_position = place(1:2);
    if size(place, "*") == 4 then
        scope.figure_size = place(3:4);
    end
    place = [place(1:2), scope.figure_size];
    sleep(2000);
    host(msprintf("import -window root -crop %dx%d+%d+%d %s", place(3), place(4), place(1), place(2), shot));
endfunction

// The lateness scope of a demo paced by PEXU_RT, if the run opened one: its
// green curve has a point for each step; taken as `shot` beside the other
// scope's place. Returns the windows to leave aside when the other scope is
// looked for.
function before = pexu_check_lateness_scope(name, before, shot)
    for id = setdiff(winsid(), before)
        figure_handle = findobj("figure_id", id);
        if strindex(figure_handle.figure_name, "lateness") == [] then
            continue
        end
        curves = figure_handle.children(1).children;
        curves = curves(curves.type == "Polyline");
        green = curves(curves.foreground == 3);
        ok = size(green, "*") == 1;
        if ok then
            ok = size(green.data, 1) == size(pexu_sent.values, 1);
        end
        pexu_gui_check(name + " lateness scope shows a point for every step", ok, ..
                       "curves of colours " + sci2exp(curves.foreground));
        // Right of the other scope, within the 1280x720 virtual screen.
        place = pexu_scope_place();
        at = [place(1) + place(3) + 20, 280];
        figure_handle.figure_position = at;
        figure_handle.figure_size = [600, 420];
        sleep(2000);
        host(msprintf("import -window root -crop 600x420+%d+%d %s", at(1), at(2), shot));
        before = [before, id];
    end
endfunction

// Runs demo row `demo` from its .zcos as the Start button of Xcos does,
// checks its scope, and writes its table where the caller compares it with
// the command-line demo's.
function pexu_gui_run_demo(toolbox_dir, demo, out)
    file = toolbox_dir + "/demos/" + demo(1) + ".zcos";
    imported = importXcosDiagram(file);
    pexu_gui_check(demo(1) + ".zcos imports", imported, "importXcosDiagram refused " + file);
    if ~imported then
        return
    end
    script_built = pexu_diagram_summary(evstr(demo(3)));
    pexu_gui_check(demo(1) + ".zcos is the diagram its demo script builds", ..
                   isequal(pexu_diagram_summary(scs_m), script_built), ..
                   "blocks, parameters or run settings differ from " + demo(3));
    pexu_gui_check(demo(1) + ".zcos shares PORT and CS through its context", ..
                   and(grep(scs_m.props.context, ["PORT = 888;", "CS = 1;"]) <> []), ..
                   "context " + strcat(scs_m.props.context, " "));
    windows = winsid();
    pexu_gui_mark("== zcos " + demo(1) + " begin");
    xcos_simulate(scs_m, 4);
    pexu_gui_mark("== zcos " + demo(1) + " end");
    recorded = isdef("pexu_sent") & isdef("pexu_received");
    pexu_gui_check(demo(1) + ".zcos records its signals", recorded, "no pexu_sent or pexu_received after the run");
    if recorded then
        pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), out + "/" + demo(1) + ".csv");
        windows = pexu_check_lateness_scope(demo(1) + ".zcos", windows, out + "/" + demo(1) + "-lateness.png");
        pexu_check_scope(demo(1) + ".zcos", windows, out + "/" + demo(1) + "-scope.png");
    end
    close(winsid());
endfunction

// The loopback demo script as Demonstrations > pexu runs it: its scope
// and the plot it saves stay on screen, the plot is in the folder it was
// given, and the port choice is the one found before.
function pexu_gui_run_demo_script(toolbox_dir, out)
    folder = out + "/demo_script";
    setenv("PEXU_DEMO_DIR", folder);
    [before, was_set] = pexu_environment("PEXU_PORT_LIBRARY");
    windows = winsid();
    exec(toolbox_dir + "/demos/pexu_loopback.dem.sce", -1);
    [after, is_set] = pexu_environment("PEXU_PORT_LIBRARY");
    opened = setdiff(winsid(), windows);
    titles = [];
    spans = []; // left and right edge of each window
    for id = opened
        figure_handle = findobj("figure_id", id);
        axes = figure_handle.children(figure_handle.children.type == "Axes");
        titles = [titles; axes(1).title.text];
        spans = [spans; figure_handle.figure_position(1), ..
                 figure_handle.figure_position(1) + figure_handle.figure_size(1)];
    end
    side_by_side = size(spans, 1) == 2;
    if side_by_side then
        side_by_side = spans(1, 2) <= spans(2, 1) | spans(2, 2) <= spans(1, 1);
    end
    pexu_gui_check("the demo script''s scope and plot stand side by side", side_by_side, ..
                   "windows from x to x: " + sci2exp(spans));
    pexu_gui_check("pexu_loopback.dem.sce in the GUI leaves its scope and the plot it saves on screen", ..
                   size(opened, "*") == 2 & or(titles == "pexu loopback") & isfile(folder + "/pexu_loopback.png"), ..
                   "windows titled " + sci2exp(titles) + ", plot file " + string(isfile(folder + "/pexu_loopback.png")));
    pexu_gui_check("pexu_loopback.dem.sce leaves the port choice as it found it", ..
                   after == before & is_set == was_set, ..
                   msprintf("PEXU_PORT_LIBRARY ""%s"" (set: %s) before, ""%s"" (set: %s) after", ..
                            before, string(was_set), after, string(is_set)));
    close(winsid());
endfunction

// A demo .zcos binds the simulated bus for the session (its context runs
// pexu_demo_bus) and says so with the way back, pexu_use_port_library(),
// which restores the choice found before: here none, PEXU_PORT_LIBRARY
// unset.
function pexu_check_port_choice_undo()
    simulator = pexu_library_dir() + filesep() + "libpexusim" + getdynlibext();
    pexu_gui_check("after a demo .zcos the session binds the simulated bus", ..
                   getenv("PEXU_PORT_LIBRARY", "") == simulator, ..
                   "PEXU_PORT_LIBRARY is """ + getenv("PEXU_PORT_LIBRARY", "") + """");
    pexu_use_port_library();
    [library, is_set] = pexu_environment("PEXU_PORT_LIBRARY");
    pexu_gui_check("pexu_use_port_library() restores the port choice found before the demos", ..
                   ~is_set, "PEXU_PORT_LIBRARY is """ + library + """");
endfunction

// Java windows whose title contains `text`.
function frames = pexu_frames_titled(text)
    jimport java.awt.Frame;
    jimport java.util.Arrays;
    all_frames = Arrays.asList(Frame.getFrames());
    frames = list();
    for k = 0:all_frames.size() - 1
        frame = all_frames.get(k);
        if frame.isVisible() & strindex(frame.getTitle(), text) <> [] then
            frames($ + 1) = frame;
        end
    end
endfunction

// Opens `file` in Xcos and waits until its window, titled `title`, is
// drawn: shown with its toolbar's Start button. xcos() returns while Xcos
// is still building the window, which a loaded machine finishes seconds
// later; checks of the window before then see its parts unplaced. Its
// frame, or [] when it is not drawn within `seconds`.
function frame = pexu_open_diagram(file, title, seconds)
    xcos(file);
    frame = [];
    for k = 1:seconds * 4
        frames = pexu_frames_titled(title);
        if size(frames) == 1 then
            if typeof(pexu_component_with_tip(frames(1), "Start")) == "_EObj" then
                frame = frames(1);
                return
            end
        end
        sleep(250);
    end
endfunction

// Palette browser on the left, the diagram on the right, both the height of
// the screen, the PEXU palette open in the browser.
function ok = pexu_arrange_screenshot(diagram_title)
    jimport org.scilab.modules.xcos.palette.view.PaletteManagerView;
    view = PaletteManagerView.get();
    tree = view.getTree();
    for row = 0:tree.getRowCount() - 1
        path = tree.getPathForRow(row);
        if strindex(path.toString(), "PEXU") <> [] then
            tree.setSelectionRow(row);
        end
    end
    palettes = pexu_frames_titled("Palette browser");
    diagrams = pexu_frames_titled(diagram_title);
    ok = size(palettes) == 1 & size(diagrams) == 1;
    if ok then
        palette_frame = palettes(1);
        diagram_frame = diagrams(1);
        palette_frame.setBounds(0, 0, 420, 720);
        diagram_frame.setBounds(420, 0, 860, 720);
        palette_frame.toFront();
        diagram_frame.toFront();
    end
endfunction

// Which scroll bars the view of the diagram in `frame` shows
// ("horizontal", "vertical", both, or ""): one shows while the diagram
// does not fit. The diagram is looked up by its window: the first run's
// xcos() opened an empty diagram before, and Xcos's list of open diagrams
// need not hold the demo first.
function scrolls = pexu_diagram_scrolls(frame)
    jimport org.scilab.modules.xcos.Xcos;
    jimport javax.swing.SwingUtilities;
    xcos_instance = Xcos.getInstance();
    diagrams = xcos_instance.openedDiagrams();
    view = [];
    for k = 0:diagrams.size() - 1
        diagram = diagrams.get(k);
        if SwingUtilities.isDescendingFrom(diagram.getAsComponent(), frame) then
            view = diagram.getAsComponent();
        end
    end
    if typeof(view) <> "_EObj" then
        scrolls = "(no diagram in the window)";
        return
    end
    across = view.getHorizontalScrollBar();
    down = view.getVerticalScrollBar();
    scrolls = strcat(["horizontal", "vertical"]([across.isVisible(), down.isVisible()]), " and ");
    if scrolls == [] then
        scrolls = ""; // strcat of nothing
    end
endfunction

// Opens the loopback demo and checks it is drawn and opens whole, in the
// window size Xcos gives it.
function pexu_check_demo_opens_whole(toolbox_dir)
    frame = pexu_open_diagram(toolbox_dir + "/demos/pexu_loopback.zcos", "pexu_loopback", 60);
    drawn = typeof(frame) == "_EObj";
    pexu_gui_check("the loopback demo''s window is drawn with its Start button", drawn, ..
                   "no window pexu_loopback with a button with the tip Start after 60 s");
    if drawn then
        scrolls = pexu_diagram_scrolls(frame);
        pexu_gui_check("the loopback demo opens whole, without scroll bars", scrolls == "", ..
                       msprintf("Xcos shows its %s scroll bar in its %dx%d window", scrolls, ..
                                frame.getWidth(), frame.getHeight()));
    end
endfunction

// The block of the open diagram whose label contains `label`.
function cell = pexu_diagram_cell(label)
    jimport org.scilab.modules.xcos.Xcos;
    jimport java.util.Arrays;
    xcos_instance = Xcos.getInstance();
    diagrams = xcos_instance.openedDiagrams();
    diagram = diagrams.get(0);
    vertices = Arrays.asList(diagram.getChildVertices(diagram.getDefaultParent()));
    cell = [];
    for k = 0:vertices.size() - 1
        vertex = vertices.get(k);
        if strindex(vertex.getStyle(), label) <> [] then
            cell = vertex;
        end
    end
endfunction

// Dialog answers for the block whose dialog Xcos opens next.
function varargout = pexu_answer_dialog(title, labels, types, ini)
    global pexu_dialog_answers;
    %scicos_prob = %f;
    %scicos_context = struct();
    [lhs, rhs] = argn();
    names = "answer" + string(1:lhs);
    execstr("[" + strcat(names, ", ") + "] = setvalue(title, labels, types, pexu_dialog_answers);");
    for k = 1:lhs
        varargout(k) = evstr(names(k));
    end
endfunction

// What a double-click on the reading endpoint block of the open loopback
// demo does: Xcos's Block Parameters action, which runs the block's set job
// with its dialog (answered by pexu_answer_dialog: device 5, endpoint 7,
// direction 1) and redraws the block. The action leaves the diagram's
// context in the caller's variables and runs the set job once the
// interpreter is free: call it at the console's level, and check after it
// (pexu_gui_after_dialog, queued behind it).
function [action, event] = pexu_reader_dialog_action()
    global pexu_dialog_answers;
    pexu_dialog_answers = ["888"; "1"; "10"; "50"; "3"; "5"; "7"; "1"];
    reader = pexu_diagram_cell("Device 1, EP 3");
    jimport org.scilab.modules.xcos.Xcos;
    xcos_instance = Xcos.getInstance();
    diagrams = xcos_instance.openedDiagrams();
    diagram = diagrams.get(0);
    diagram.setSelectionCell(reader);
    jimport org.scilab.modules.xcos.block.actions.BlockParametersAction;
    jimport java.awt.event.ActionEvent;
    action = BlockParametersAction.new(diagram);
    event = ActionEvent.new(diagram.getAsComponent(), 1001, "");
endfunction

// The dialog step, as a command for the console's level: from there on
// every block dialog is answered by script; the Block Parameters action on
// the reading endpoint, and the check queued behind it.
function command = pexu_gui_dialog_step()
    command = "try; protection = funcprot(); funcprot(0); scicos_getvalue = pexu_answer_dialog; " + ..
              "funcprot(protection); [action, event] = pexu_reader_dialog_action(); " + ..
              "action.actionPerformed(event); pexu_gui_queue(""pexu_gui_after_dialog()""); " + ..
              "catch; pexu_gui_check(""block dialog step"", %f, lasterror()); pexu_gui_exit(1); end";
endfunction

function pexu_gui_after_dialog()
    status = 0;
    try
        expected = "PEXU_EP;" + pexu_label_style("Device 5, EP 7<br>input → device<br>Port 888, CS1");
        style = "";
        // Xcos redraws the block on its own thread after the set job.
        for attempt = 1:40
            cell = pexu_diagram_cell("Device 5, EP 7");
            if typeof(cell) == "_EObj" then
                style = cell.getStyle();
                break
            end
            sleep(250);
        end
        pexu_gui_check("block dialog in Xcos relabels the endpoint block and switches its icon", ..
                       style == expected, "block style after the dialog: """ + style + """");
        sleep(1000);
        host("import -window root " + getenv("PEXU_GUI_OUT") + "/after-dialog.png");
    catch
        pexu_gui_check("block dialog check", %f, lasterror());
        status = 1;
    end
    pexu_gui_exit(status);
endfunction

function pexu_gui_start(out)
    global pexu_gui_results pexu_gui_results_file;
    pexu_gui_results = [];
    pexu_gui_results_file = out + "/results.txt";
    cd(out);
    // Scilab's console window, for the caller to show when a check fails.
    diary(out + "/console.txt");
    // Java strings, numbers and booleans come back as Scilab values.
    jautoUnwrap(%t);
    pexu_gui_check("Scilab runs with its GUI", getscilabmode() == "STD", "mode " + getscilabmode());
endfunction

function pexu_gui_test(toolbox_dir, harness_dir, out)
    pexu_gui_check("help pages built", isfile(toolbox_dir + "/jar/scilab_en_US_help.jar"), ..
                   "builder made no jar/scilab_en_US_help.jar");
    pexu_gui_check("toolbox loads", isdef("pexulib"), "pexulib undefined after loader.sce");

    // The test's own helpers are beside it, outside the toolbox.
    exec(harness_dir + "/watch_gui.sci", -1);
    pexu_gui_watch(harness_dir, out);
    exec(harness_dir + "/console_gui.sci", -1);
    pexu_gui_refusal_printed(toolbox_dir, out);

    xcos();
    blocks = pexu_palette_blocks("PEXU");
    pexu_gui_check("palette PEXU holds PEXU_DEV, PEXU_EP and PEXU_RT", ..
                   isequal(gsort(blocks, "g", "i"), ["PEXU_DEV"; "PEXU_EP"; "PEXU_RT"]), ..
                   "palette blocks: " + strcat(string(blocks), ", "));
    places = pexu_palette_places("PEXU");
    pexu_gui_check("palette PEXU stands once, inside Palettes with Scilab''s own", ..
                   isequal(places, "Palettes"), ..
                   "found in: """ + strcat(places, """, """) + """ ("""" is the top)");

    for topic = ["PEXU_DEV", "PEXU_EP", "PEXU_RT"]
        page = pexu_help_page(topic);
        pexu_gui_check("help " + topic + " opens its page", page == topic, "help browser shows """ + page + """");
    end

    exec(toolbox_dir + "/demos/pexu_diagrams.sci", -1);
    exec(toolbox_dir + "/demos/pexu_loopback_results.sci", -1);
    exec(toolbox_dir + "/gui/pexu_demo_zcos.sci", -1);
    pexu_check_labels();
    pexu_check_palette_styles(toolbox_dir);
    pexu_gui_run_demo_script(toolbox_dir, out);
    demos = pexu_zcos_demos();
    for k = 1:size(demos, 1)
        pexu_gui_run_demo(toolbox_dir, demos(k, :), out);
    end
    pexu_check_port_choice_undo();

    pexu_check_demo_opens_whole(toolbox_dir);
    arranged = pexu_arrange_screenshot("pexu_loopback");
    pexu_gui_check("palette browser and loopback demo windows open", arranged, ..
                   "no single window of each");
    sleep(2000);
endfunction

// Xcos's own Start action (the toolbar's Start button, Simulation > Start)
// on the open loopback demo. It runs the simulation once the interpreter is
// free: call it at the console's level, and check after it
// (pexu_gui_after_start, queued behind it).
function [action, event] = pexu_start_action()
    jimport org.scilab.modules.xcos.Xcos;
    xcos_instance = Xcos.getInstance();
    diagrams = xcos_instance.openedDiagrams();
    diagram = diagrams.get(0);
    jimport org.scilab.modules.xcos.actions.StartAction;
    jimport java.awt.event.ActionEvent;
    action = StartAction.new(diagram);
    event = ActionEvent.new(diagram.getAsComponent(), 1001, "");
endfunction

// Ends Scilab with `status` from a command pexu_gui_queue ran: there exit()
// waits for ever in Scilab 2024.1 (its Java side waits for itself), while
// Java's own exit ends the process in 6.1.1 and 2024.1 alike. The console's
// diary is closed first, so that all of it reaches its file.
function pexu_gui_exit(status)
    diary(0);
    jimport java.lang.System;
    System.exit(status);
endfunction

// Runs `command` at the console's level once the interpreter is free.
function pexu_gui_queue(command)
    jimport org.scilab.modules.action_binding.highlevel.ScilabInterpreterManagement;
    ScilabInterpreterManagement.asynchronousScilabExec([], command);
endfunction

// After Start: the scope window of the run, placed beside the diagram and
// the palette, then the screenshot of the whole screen (the README's
// picture); then the block dialog. The run may still be queued: look again
// later, `tries` times at most.
function pexu_gui_after_start(windows, tries)
    out = getenv("PEXU_GUI_OUT");
    try
        if pexu_new_window(windows) == [] & tries > 0 then
            sleep(500);
            pexu_gui_queue(msprintf("pexu_gui_after_start(%s, %d)", sci2exp(windows), tries - 1));
            return
        end
        pexu_check_scope("Start in Xcos", windows, out + "/start-scope.png");
        host("import -window root " + out + "/shot.png");
        pexu_gui_queue(pexu_gui_dialog_step());
    catch
        pexu_gui_check("Start check", %f, lasterror());
        pexu_gui_exit(1);
    end
endfunction

// ---- A first run: the toolbox installed with ATOMS, loaded at start ----

// Where the windows of the first run stand on the virtual screen (1920 x
// 1080), [x, y, width, height]: the palette browser, the diagram and the
// scope side by side, Scilab's console below them. The scope keeps the
// size its block gives it.
function [palette, diagram, scope, console] = pexu_first_run_places()
    palette = [0, 0, 400, 660];
    diagram = [400, 0, 940, 660];
    scope = [1340, 0, 580, 660];
    console = [0, 660, 1920, 420];
endfunction

// The PEXU_EP help page's example, as a user pastes it: it reads the
// counter endpoint into `counter`.
function pexu_first_run_help_example(toolbox_dir)
    doc = xmlRead(toolbox_dir + "/help/en_US/PEXU_EP.xml");
    examples = xmlXPath(doc, "//*[local-name()=''programlisting''][@role=''example'']");
    code = examples(1).content;
    xmlDelete(doc);
    failed = execstr(code, "errcatch");
    why = "";
    if failed then
        why = lasterror();
    elseif ~isdef("counter") then
        why = "no counter after the example";
    elseif ~isequal(counter.values', 0:4) then
        why = "counter " + sci2exp(counter.values');
    end
    pexu_gui_check("the PEXU_EP help example reads the counter 0 to 4", why == "", why);
endfunction

// The component under `container` (depth first) whose tool tip is `tip`, []
// when none.
function found = pexu_component_with_tip(container, tip)
    found = [];
    for k = 0:container.getComponentCount() - 1
        component = container.getComponent(k);
        if jgetclassname(component) == "javax.swing.JButton" then
            if component.getToolTipText() == tip & component.isShowing() then
                found = component;
                return
            end
        end
        if or(jgetclassname(component) == ["javax.swing.JButton", "javax.swing.JLabel"]) then
            continue
        end
        found = pexu_component_with_tip(component, tip);
        if typeof(found) == "_EObj" then
            return
        end
    end
endfunction

// Clicks the middle of `component` with the mouse, as a user does.
function pexu_click(component)
    jimport java.awt.Robot;
    jimport java.awt.event.InputEvent;
    robot = Robot.new();
    at = component.getLocationOnScreen();
    robot.mouseMove(at.x + component.getWidth() / 2, at.y + component.getHeight() / 2);
    robot.delay(300);
    robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
    robot.delay(100);
    robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
endfunction

// Ends a first run whose windows are not as a user sees them, with a
// screenshot of the screen to show why.
function pexu_first_run_failed()
    host("import -window root " + getenv("PEXU_GUI_OUT") + "/first-failed.png");
    exit(1);
endfunction

// Opens the installed loopback demo, puts the windows in their places and
// presses Start in the diagram's toolbar with the mouse; the check after
// the run is queued behind it.
function pexu_first_run_start(toolbox_dir)
    pexu_check_demo_opens_whole(toolbox_dir);
    arranged = pexu_arrange_screenshot("pexu_loopback");
    [palette, diagram, scope, console] = pexu_first_run_places();
    palettes = pexu_frames_titled("Palette browser");
    diagrams = pexu_frames_titled("pexu_loopback");
    consoles = pexu_frames_titled("Console");
    arranged = arranged & size(consoles) == 1;
    pexu_gui_check("palette browser, installed demo and console windows open", arranged, ..
                   msprintf("%d palette, %d diagram, %d console windows", size(palettes), size(diagrams), size(consoles)));
    if ~arranged then
        pexu_first_run_failed();
    end
    palette_frame = palettes(1);
    diagram_frame = diagrams(1);
    console_frame = consoles(1);
    palette_frame.setBounds(palette(1), palette(2), palette(3), palette(4));
    diagram_frame.setBounds(diagram(1), diagram(2), diagram(3), diagram(4));
    console_frame.setBounds(console(1), console(2), console(3), console(4));
    console_frame.toFront();
    diagram_frame.toFront();
    sleep(2000);
    start = pexu_component_with_tip(diagram_frame, "Start");
    found = typeof(start) == "_EObj";
    pexu_gui_check("the diagram''s toolbar shows its Start button", found, "no button with the tip Start");
    if ~found then
        pexu_first_run_failed();
    end
    windows = winsid();
    pexu_click(start);
    pexu_gui_queue(msprintf("pexu_first_run_after_start(%s, 40)", sci2exp(windows)));
endfunction

// After Start: the scope beside the diagram and above the console, then
// the screenshots of the whole screen and of each window. The run may
// still be queued: look again later, `tries` times at most.
function pexu_first_run_after_start(windows, tries)
    out = getenv("PEXU_GUI_OUT");
    status = 0;
    try
        if pexu_new_window(windows) == [] & tries > 0 then
            sleep(500);
            pexu_gui_queue(msprintf("pexu_first_run_after_start(%s, %d)", sci2exp(windows), tries - 1));
            return
        end
        [palette, diagram, scope, console] = pexu_first_run_places();
        pexu_check_scope("Start pressed with the mouse", windows, out + "/first-scope.png", scope(1:2));
        sleep(1000);
        host("import -window root " + out + "/first-run.png");
        shots = list(list("diagram", diagram), list("console", console));
        for k = 1:size(shots)
            [name, place] = shots(k)(:);
            host(msprintf("import -window root -crop %dx%d+%d+%d %s/first-%s.png", ..
                          place(3), place(4), place(1), place(2), out, name));
        end
    catch
        pexu_gui_check("first run after Start", %f, lasterror());
        status = 1;
    end
    pexu_gui_exit(status);
endfunction

if getenv("PEXU_GUI_FIRST_RUN", "") == "1" then
    // A new Scilab of a user who installed the toolbox with ATOMS: it was
    // loaded while Scilab started. Scicos's own set-up and the help example
    // run at the console's level, where the user types them.
    try
        pexu_gui_start(getenv("PEXU_GUI_OUT"));
        pexu_gui_check("the toolbox installed with ATOMS is loaded at start", ..
                       atomsIsLoaded("pexu") & isdef("pexulib"), "pexu not loaded");
        toolbox_dir = atomsGetLoadedPath("pexu");
        pexu_internalslib = lib(toolbox_dir + "/macros/internals");
        failed = execstr("loadXcosLibs(); loadScicos();", "errcatch");
        pexu_gui_check("loadXcosLibs() and loadScicos() run after the start", ~failed, lasterror());
        pexu_first_run_help_example(toolbox_dir);
        xcos();
        exec(toolbox_dir + "/demos/pexu_diagrams.sci", -1);
        pexu_check_palette_styles(toolbox_dir);
        pexu_first_run_start(toolbox_dir);
    catch
        [message, number, line, func] = lasterror();
        pexu_gui_check("first-run script", %f, msprintf("%s (line %d of %s)", message, line, func));
        exit(1);
    end
else
    try
        pexu_gui_start(getenv("PEXU_GUI_OUT"));
        // The toolbox is built and loaded here, at the console's level, where
        // Xcos's own calls to the blocks find it too.
        harness_dir = get_absolute_file_path("gui_test.sce");
        toolbox_dir = fullpath(harness_dir + "/../../toolbox");
        exec(toolbox_dir + "/builder.sce", -1);
        exec(toolbox_dir + "/loader.sce", -1);
        // The test calls the toolbox's internal functions too.
        pexu_internalslib = lib(toolbox_dir + "/macros/internals");
        loadXcosLibs();
        loadScicos();
        pexu_gui_test(toolbox_dir, harness_dir, getenv("PEXU_GUI_OUT"));
        [action, event] = pexu_start_action();
        action.actionPerformed(event);
        pexu_gui_queue(msprintf("pexu_gui_after_start(%s, 40)", sci2exp(winsid())));
        // The script ends here; pexu_gui_after_start queues the dialog step, and
        // pexu_gui_after_dialog ends Scilab.
    catch
        pexu_gui_check("GUI test script", %f, lasterror());
        exit(1);
    end
end
