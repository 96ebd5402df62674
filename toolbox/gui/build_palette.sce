// Builds the PEXU palette the way Scilab's toolbox skeleton does: a saved
// instance of each block (images/h5/*.sod) and the palette loader
// macros/loader_pal.sce, which gui/load_palette.sce runs when the toolbox
// starts with its GUI. The icons are the toolbox's own drawings
// (images/svg for the diagram, images/gif for the palette), so nothing here
// needs graphics: it runs in scilab-cli too.

function pexu_build_palette(toolbox_dir)
    blocks = ["PEXU_DEV", "PEXU_EP", "PEXU_RT"];
    macros_path = pathconvert(toolbox_dir + "/macros");
    // The blocks' define jobs call the toolbox's other macros.
    pexulib = lib(macros_path);
    tbx_build_blocks(toolbox_dir, blocks, macros_path);
    tbx_build_pal_loader("PEXU", blocks, toolbox_dir, macros_path);
endfunction

pexu_build_palette(fullpath(get_absolute_file_path("build_palette.sce") + "/.."));
clear pexu_build_palette;
