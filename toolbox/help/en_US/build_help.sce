// Builds the English help pages into the toolbox's jar folder.

tbx_build_help(TOOLBOX_TITLE, get_absolute_file_path("build_help.sce"));
