// Removes what buildmacros.sce generated.

function cleanmacros()
    libpath = get_absolute_file_path("cleanmacros.sce");
    for folder = [libpath, libpath + "/internals"]
        binfiles = ls(folder + "/*.bin");
        for i = 1:size(binfiles, "*")
            mdelete(binfiles(i));
        end
        mdelete(folder + "/names");
        mdelete(folder + "/lib");
    end
    mdelete(libpath + "/internals/pexu_setting_ranges.sci");
endfunction

cleanmacros();
clear cleanmacros;
