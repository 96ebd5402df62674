// Folder that holds libpexu and the port libraries built beside it: the
// environment variable PEXU_LIBRARY_DIR when set, else build/main/bin of
// the source tree that holds this toolbox.
function folder = pexu_library_dir()
    folder = getenv("PEXU_LIBRARY_DIR", "");
    if folder == "" then
        [names, macros_path] = libraryinfo("pexulib");
        folder = macros_path + "/../../build/main/bin";
    end
    folder = pathconvert(fullpath(folder), %f);
endfunction
