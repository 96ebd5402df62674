// Builds the help of each language folder (only in Scilab modes with Java).

tbx_builder_help_lang(["en_US"], get_absolute_file_path("builder_help.sce"));
