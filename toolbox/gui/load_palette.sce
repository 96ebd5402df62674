// Adds the PEXU palette to Xcos (the loader that build_palette.sce
// generated) and the style of an endpoint block that reads its device.
//
// A palette gives each of its blocks one named style, the block's editor
// icon; an endpoint block's icon depends on its direction, so its set job
// switches between the styles PEXU_EP (sends to the device) and
// PEXU_EP_read (reads the device). The second one is added here beside the
// palette's, with the same keys as the palette's PEXU_EP.

function pexu_load_palette()
    gui_dir = get_absolute_file_path("load_palette.sce");
    toolbox_dir = fullpath(gui_dir + "/..");
    exec(pathconvert(toolbox_dir + "/macros/loader_pal.sce", %f), -1);

    icon = pathconvert(toolbox_dir + "/images/svg/PEXU_EP_read.svg", %f);
    jimport org.scilab.modules.xcos.Xcos;
    jimport java.util.HashMap;
    sheet = Xcos.getInstance().getStyleSheet();
    style = HashMap.new();
    style.putAll(sheet.getCellStyle("PEXU_EP", HashMap.new()));
    style.put("image", "file://" + icon);
    sheet.putCellStyle("PEXU_EP_read", style);
    jremove(style, sheet);
endfunction

pexu_load_palette();
clear pexu_load_palette;
