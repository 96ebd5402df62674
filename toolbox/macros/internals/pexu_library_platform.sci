// Name of the toolbox's lib/ folder whose libraries this Scilab can link,
// and the names of the folders for the same system that it cannot (a
// 64-bit Scilab on Windows links only 64-bit DLLs, a 32-bit one only
// 32-bit DLLs).
function [platform, others] = pexu_library_platform()
    others = [];
    if getos() == "Windows" then
        if win64() then
            platform = "windows-x64";
            others = "windows-x86";
        else
            platform = "windows-x86";
            others = "windows-x64";
        end
    else
        // Through host(), which every release has: unix_g warns at each call
        // from Scilab 2026.0, where it is obsolete.
        answer = tempname();
        host("uname -m > """ + answer + """");
        platform = convstr(getos(), "l") + "-" + stripblanks(mgetl(answer));
        deletefile(answer);
    end
endfunction
