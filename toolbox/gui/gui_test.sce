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
             "Device 6, DTN 7<br>port 0x378, CS1"));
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

function pexu_gui_test()
    out = getenv("PEXU_GUI_OUT");
    global pexu_gui_results pexu_gui_results_file;
    pexu_gui_results = [];
    pexu_gui_results_file = out + "/results.txt";
    toolbox_dir = fullpath(get_absolute_file_path("gui_test.sce") + "/..");
    cd(out);
    // Java strings, numbers and booleans come back as Scilab values.
    jautoUnwrap(%t);

    pexu_gui_check("Scilab runs with its GUI", getscilabmode() == "STD", "mode " + getscilabmode());
    exec(toolbox_dir + "/builder.sce", -1);
    pexu_gui_check("help pages built", isfile(toolbox_dir + "/jar/scilab_en_US_help.jar"), ..
                   "builder made no jar/scilab_en_US_help.jar");
    exec(toolbox_dir + "/loader.sce", -1);
    pexu_gui_check("toolbox loads", isdef("pexulib"), "pexulib undefined after loader.sce");

    xcos();
    blocks = pexu_palette_blocks("PEXU");
    pexu_gui_check("palette PEXU holds PEXU_DEV and PEXU_EP", ..
                   and(gsort(blocks, "g", "i") == ["PEXU_DEV"; "PEXU_EP"]), ..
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
    pexu_gui_test();
    status = 0;
catch
    pexu_gui_check("GUI test script", %f, lasterror());
    status = 1;
end
exit(status);
