// The source tree's build folder of libpexu for the toolbox in `root`, as
// root/etc/development_library_dir records it (its first line that is not a
// "#" comment, relative to root), or "" where that file is missing: only the
// source tree has it, packages leave it out.
function folder = pexu_tree_library_dir(root)
    folder = "";
    record = pathconvert(root + "/etc/development_library_dir", %f);
    if ~isfile(record) then
        return
    end
    entries = stripblanks(mgetl(record));
    entries = entries(entries <> "" & part(entries, 1) <> "#");
    if entries <> [] then
        folder = pathconvert(fullpath(root + "/" + entries(1)), %f);
    end
endfunction
