// Where libpexu for `platform` (a folder name of the toolbox's lib/, for
// example "linux-x86_64" or "windows-x64") is, for the toolbox in `root`:
//   1. root/lib/<platform>, as an installed archive holds it;
//   2. named_folder (PEXU_LIBRARY_DIR) when it is not "": a folder set on
//      purpose and found without libpexu is reported, not passed over;
//   3. tree_folder when it is not "": the source tree's build folder, which
//      only a toolbox in the source tree names (pexu_tree_library_dir).
// problem is "" when found, else one line naming what is missing; where
// only a folder of `others` (the same system's other bitness) holds
// libpexu, the line says so.
function [folder, problem] = pexu_find_library_dir(root, platform, others, named_folder, tree_folder)
    if strindex(platform, "windows-") == 1 then
        file = "libpexu.dll";
    else
        file = "libpexu.so";
    end
    own = pathconvert(root + "/lib/" + platform, %f);
    problem = "";
    folder = own;
    if isfile(own + filesep() + file) then
        return
    end
    if named_folder <> "" then
        folder = pathconvert(fullpath(named_folder), %f);
        if ~isfile(folder + filesep() + file) then
            problem = msprintf("pexu: %s not found: PEXU_LIBRARY_DIR names a folder without %s", ..
                               folder + filesep() + file, file);
        end
        return
    end
    if tree_folder <> "" then
        folder = pathconvert(fullpath(tree_folder), %f);
        if isfile(folder + filesep() + file) then
            return
        end
    end
    for other = others(:)'
        if isfile(pathconvert(root + "/lib/" + other + "/" + file, %f)) then
            problem = msprintf("pexu: this Scilab is for %s and links only a %s built for it, " + ..
                               "but the toolbox holds %s for %s alone (lib/%s): install the toolbox " + ..
                               "archive for %s, or set PEXU_LIBRARY_DIR to the folder of a %s for %s", ..
                               pexu_platform_words(platform), file, file, ..
                               pexu_platform_words(other), other, pexu_platform_words(platform), ..
                               file, pexu_platform_words(platform));
            return
        end
    end
    if tree_folder <> "" then
        problem = msprintf("pexu: %s not found in %s nor in %s: build libpexu with CMake " + ..
                           "(scripts/demo.sh does) or set PEXU_LIBRARY_DIR to the folder that holds it", ..
                           file, own, folder);
    else
        problem = msprintf("pexu: %s not found in %s: install the toolbox archive for %s, " + ..
                           "or set PEXU_LIBRARY_DIR to the folder that holds it", ..
                           file, own, pexu_platform_words(platform));
    end
endfunction

// "windows-x64" as a user says it: "64-bit Windows".
function words = pexu_platform_words(platform)
    select platform
    case "windows-x64" then
        words = "64-bit Windows";
    case "windows-x86" then
        words = "32-bit Windows";
    else
        words = platform;
    end
endfunction
