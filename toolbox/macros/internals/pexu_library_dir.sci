// Folder that holds the libpexu this Scilab links, with the port libraries
// built beside it: the toolbox's own lib/<platform> folder (an installed
// archive), else the folder named by the environment variable
// PEXU_LIBRARY_DIR, else, for a toolbox in the source tree, the build
// folder its etc/development_library_dir records. problem is "" when
// libpexu is there, otherwise one line saying what is missing and how to
// mend it; folder is then the place looked at last.
function [folder, problem] = pexu_library_dir()
    [names, macros_path] = libraryinfo("pexulib");
    root = fullpath(macros_path + "/..");
    [platform, others] = pexu_library_platform();
    [folder, problem] = pexu_find_library_dir(root, platform, others, ..
                                              getenv("PEXU_LIBRARY_DIR", ""), ..
                                              pexu_tree_library_dir(root));
endfunction
