// The toolbox in Scilab with its GUI (run by scripts/test.d/50-gui.sh
// through run_scilab_gui.sh, on a virtual display): builds and loads the
// toolbox, looks for the PEXU palette in Xcos's palette browser, opens each
// block's help page by name as the block's context menu does, runs each
// demo .zcos, and takes a screenshot of Xcos with the palette and the
// loopback demo.
//
// Environment: PEXU_GUI_OUT, the folder for the results. It receives
//   results.txt  one line per check: "pass NAME" or "fail NAME: why"
//   NAME.csv     the table of each demo NAME.zcos (as the command-line demo
//                writes it), for the caller to compare with the twin's
//   shot.png     the screenshot
//   after-dialog.png  the screen after the endpoint block's dialog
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
    blocks = pexu_palette_blocks_under(manager.getRoot(), name);
endfunction

// Depth first through the browser's categories (the palettes stand under
// the category "Palettes").
function blocks = pexu_palette_blocks_under(category, name)
    blocks = [];
    for k = 0:category.getChildCount() - 1
        node = category.getChildAt(k);
        if node.getName() == name then
            entries = node.getBlock();
            for j = 0:entries.size() - 1
                entry = entries.get(j);
                blocks = [blocks; entry.getName()];
            end
            return
        end
        if ~node.isLeaf() then
            blocks = pexu_palette_blocks_under(node, name);
            if blocks <> [] then
                return
            end
        end
    end
endfunction

// The page the help browser shows after help(topic), as the Block Help
// item of a block's context menu in Xcos calls it.
function page = pexu_help_page(topic)
    help(topic);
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

// Runs demo row `demo` from its .zcos as the Start button of Xcos does, and
// writes its table where the caller compares it with the command-line
// demo's.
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
    pexu_gui_mark("== zcos " + demo(1) + " begin");
    xcos_simulate(scs_m, 4);
    pexu_gui_mark("== zcos " + demo(1) + " end");
    recorded = isdef("pexu_sent") & isdef("pexu_received");
    pexu_gui_check(demo(1) + ".zcos records its signals", recorded, "no pexu_sent or pexu_received after the run");
    if recorded then
        pexu_write_loopback_csv(pexu_loopback_table(pexu_sent, pexu_received), out + "/" + demo(1) + ".csv");
    end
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
    exit(status);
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

function pexu_gui_test(toolbox_dir, out)
    pexu_gui_check("help pages built", isfile(toolbox_dir + "/jar/scilab_en_US_help.jar"), ..
                   "builder made no jar/scilab_en_US_help.jar");
    pexu_gui_check("toolbox loads", isdef("pexulib"), "pexulib undefined after loader.sce");

    xcos();
    blocks = pexu_palette_blocks("PEXU");
    pexu_gui_check("palette PEXU holds PEXU_DEV and PEXU_EP", ..
                   isequal(gsort(blocks, "g", "i"), ["PEXU_DEV"; "PEXU_EP"]), ..
                   "palette blocks: " + strcat(string(blocks), ", "));

    for topic = ["PEXU_DEV", "PEXU_EP"]
        page = pexu_help_page(topic);
        pexu_gui_check("help " + topic + " opens its page", page == topic, "help browser shows """ + page + """");
    end

    exec(toolbox_dir + "/demos/pexu_diagrams.sci", -1);
    exec(toolbox_dir + "/demos/pexu_loopback_results.sci", -1);
    exec(toolbox_dir + "/gui/pexu_demo_zcos.sci", -1);
    pexu_check_labels();
    demos = pexu_zcos_demos();
    for k = 1:size(demos, 1)
        pexu_gui_run_demo(toolbox_dir, demos(k, :), out);
    end

    xcos(toolbox_dir + "/demos/pexu_loopback.zcos");
    sleep(3000);
    arranged = pexu_arrange_screenshot("pexu_loopback");
    pexu_gui_check("palette browser and loopback demo windows open", arranged, ..
                   "no single window of each");
    sleep(3000);
    host("import -window root " + out + "/shot.png");
endfunction

try
    pexu_gui_start(getenv("PEXU_GUI_OUT"));
    // The toolbox is built and loaded here, at the console's level, where
    // Xcos's own calls to the blocks find it too.
    toolbox_dir = fullpath(get_absolute_file_path("gui_test.sce") + "/..");
    exec(toolbox_dir + "/builder.sce", -1);
    exec(toolbox_dir + "/loader.sce", -1);
    pexu_gui_test(toolbox_dir, getenv("PEXU_GUI_OUT"));
    // From here on every block dialog is answered by script.
    protection = funcprot();
    funcprot(0);
    scicos_getvalue = pexu_answer_dialog;
    funcprot(protection);
    [action, event] = pexu_reader_dialog_action();
    action.actionPerformed(event);
    jimport org.scilab.modules.action_binding.highlevel.ScilabInterpreterManagement;
    ScilabInterpreterManagement.asynchronousScilabExec([], "pexu_gui_after_dialog()");
    // The script ends here; pexu_gui_after_dialog ends Scilab.
catch
    pexu_gui_check("GUI test script", %f, lasterror());
    exit(1);
end
