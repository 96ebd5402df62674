// Adds the PEXU palette to Xcos (the loader that build_palette.sce
// generated) and the style of an endpoint block that reads its device.
//
// A palette gives each of its blocks one named style, the block's editor
// icon; an endpoint block's icon depends on its direction, so its set job
// switches between the styles PEXU_EP (sends to the device) and
// PEXU_EP_read (reads the device). The second one is added here beside the
// palette's, with the same keys as the palette's PEXU_EP.
//
// Xcos gives a block dragged from the palette the palette's style alone
// (its interface function's name), not the style of its define job: the
// palette styles get the label keys of each block's define job, so the
// block shows its label from the palette on.

function pexu_load_palette()
    gui_dir = get_absolute_file_path("load_palette.sce");
    toolbox_dir = fullpath(gui_dir + "/..");
    palette_loader = pathconvert(toolbox_dir + "/macros/loader_pal.sce", %f);
    if ~isfile(palette_loader) then
        mprintf("\t\tno palette: run builder.sce to build it\n");
        return
    end
    pexu_load_variable_bridge();
    exec(palette_loader, -1);
    pexu_palette_into_category("PEXU");

    icon = pathconvert(toolbox_dir + "/images/svg/PEXU_EP_read.svg", %f);
    jimport org.scilab.modules.xcos.Xcos;
    jimport java.util.HashMap;
    jimport java.io.File;
    icon_file = File.new(icon);
    icon_uri = icon_file.toURI();
    icon_url = icon_uri.toString();
    xcos_instance = Xcos.getInstance();
    sheet = xcos_instance.getStyleSheet();
    for name = ["PEXU_DEV", "PEXU_EP", "PEXU_RT"]
        execstr("blk = " + name + "(""define"");");
        pexu_put_label_keys(sheet, name, blk.graphics.style);
    end
    palette_style = sheet.getCellStyle("PEXU_EP", HashMap.new());
    style = HashMap.new(palette_style);
    style.put("image", icon_url);
    sheet.putCellStyle("PEXU_EP_read", style);
    jremove(style, palette_style, sheet, xcos_instance, icon_uri, icon_file);
endfunction

// Adds to the sheet's style `name` the keys of a block's own style after its
// first one, the palette style's name ("PEXU_EP;noLabel=0;...").
function pexu_put_label_keys(sheet, name, own_style)
    jimport java.util.HashMap;
    named = sheet.getCellStyle(name, HashMap.new());
    style = HashMap.new(named);
    keys = strsplit(own_style, ";");
    for key = keys(2:$)'
        equals = strindex(key, "=");
        if equals <> [] then
            style.put(part(key, 1:equals(1) - 1), part(key, equals(1) + 1:length(key)));
        end
    end
    sheet.putCellStyle(name, style);
    jremove(style, named);
endfunction

// The loader adds the palette at the top of the palette browser, beside the
// category that holds Scilab's own palettes ("Palettes" in English, the
// root's one category): moved into it, where a user looks for palettes. One
// loaded again in the same session replaces the one moved before.
function pexu_palette_into_category(name)
    jimport org.scilab.modules.xcos.palette.PaletteManager;
    manager = PaletteManager.getInstance();
    root = manager.getRoot();
    category = "";
    for k = 0:root.getChildCount() - 1
        node = root.getChildAt(k);
        if ~node.isLeaf() & category == "" then
            category = node.getName();
        end
    end
    jremove(root, manager);
    if category == "" then
        return // no such category: the palette stays where it is
    end
    try
        xcosPalDelete([category, name]);
    catch
        // None there yet.
    end
    xcosPalMove(name, category);
endfunction

// xcosPalAdd hands the palette to Java through the Java-Scilab variable
// bridge, whose native half Java looks for in libscilab. Debian's Scilab
// 6.1.1 ships that half in libscitypes-java instead, and xcosPalAdd fails
// with "getScilabVariable": load it into Java first.
function pexu_load_variable_bridge()
    if getos() == "Windows" then
        return
    end
    jimport java.lang.System;
    try
        System.loadLibrary("scitypes-java");
    catch
        // Not there: this Scilab keeps the bridge in libscilab.
    end
    jremove(System);
endfunction

pexu_load_palette();
clear pexu_load_palette pexu_load_variable_bridge pexu_put_label_keys pexu_palette_into_category;
