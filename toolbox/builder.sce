// Builds the pexu toolbox: compiles the macros into a library, builds the
// help where the Scilab mode allows it, and writes loader.sce, unloader.sce
// and cleaner.sce. libpexu itself is built with CMake (see
// docs/scilab-toolbox.md); the loader links it.

mode(-1);
lines(0);

function main_builder()
    TOOLBOX_NAME = "pexu";
    TOOLBOX_TITLE = "pexu";
    toolbox_dir = get_absolute_file_path("builder.sce");

    if ~isdef("tbx_build_loader") then
        error(msprintf(gettext("%s module not installed."), "modules_manager"));
    end

    tbx_builder_macros(toolbox_dir);
    exec(toolbox_dir + "/gui/build_palette.sce", -1);
    // xmltojar needs the Java side of Scilab, which scilab-cli lacks.
    if or(getscilabmode() == ["NW"; "STD"]) then
        tbx_builder_help(toolbox_dir);
    end
    tbx_build_loader(toolbox_dir);
    tbx_build_cleaner(toolbox_dir);
endfunction

if with_module("xcos") then
    main_builder();
    clear main_builder;
end
