// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The toolbox loads in scilab-cli: the loader (run by the test runner) has
// linked both computational functions; without libpexu in the folder that
// PEXU_LIBRARY_DIR names, or with a file there that does not link, loading
// says so in one line and still loads the macros; where libpexu is looked
// for, in order, for each platform; the unloader unlinks libpexu and
// forgets the macros; the start script leaves nothing but the toolbox's
// library defined, and the internal functions are not visible at the top
// level.
// DESCRIPTION reads as the package manager reads it.

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
root = pexu_toolbox_root();

assert_checktrue(c_link("pexu_dev_fnc"));
assert_checktrue(c_link("pexu_ep_fnc"));
assert_checktrue(and(isdef(["PEXU_DEV", "PEXU_EP"])));

atoms_internals = lib(SCI + "/modules/atoms/macros/atoms_internals");
description = atomsDESCRIPTIONread(root + "/DESCRIPTION");
versions = description.packages("pexu");
package = versions(fieldnames(versions)(1));
assert_checkequal(package.Category, "Xcos");
assert_checktrue(isfile(root + "/etc/" + package.Toolbox + ".start"));
assert_checktrue(isfile(root + "/etc/" + package.Toolbox + ".quit"));

folder = pexu_case_folder("no_library");
[status, output] = pexu_run_script(folder, [
    "setenv(""PEXU_LIBRARY_DIR"", """ + folder + """);"
    "exec(""" + root + "/loader.sce"", -1);"
    "mprintf(""macros %s, linked %s\n"", string(isdef(""PEXU_DEV"")), string(c_link(""pexu_dev_fnc"")));"]);
assert_checkequal(status, 0);
expected_file = pathconvert(folder + "/libpexu" + getdynlibext(), %f);
named = output(grep(output, expected_file));
assert_checkequal(size(named, "*"), 1);
assert_checktrue(strindex(named, "PEXU_LIBRARY_DIR") <> []);
assert_checkequal(output($), "macros T, linked F");

// A file of that name that is no library (or a DLL of the wrong bitness):
// the link error in one line, the macros loaded all the same.
folder = pexu_case_folder("not_a_library");
mputl("not a library", folder + "/libpexu" + getdynlibext());
[status, output] = pexu_run_script(folder, [
    "setenv(""PEXU_LIBRARY_DIR"", """ + folder + """);"
    "exec(""" + root + "/loader.sce"", -1);"
    "mprintf(""macros %s, linked %s\n"", string(isdef(""PEXU_DEV"")), string(c_link(""pexu_dev_fnc"")));"]);
assert_checkequal(status, 0);
refused = output(grep(output, "could not be linked"));
assert_checkequal(size(refused, "*"), 1);
assert_checktrue(strindex(refused, pathconvert(folder + "/libpexu" + getdynlibext(), %f)) <> []);
assert_checkequal(output($), "macros T, linked F");

// Started as ATOMS starts a module with Scilab: the start script, then
// every variable defined so far protected. The start leaves only pexulib
// defined, so Scicos's block libraries still load afterwards.
folder = pexu_case_folder("start_then_protect");
[status, output] = pexu_run_script(folder, [
    "before = who(""get"");"
    "exec(""" + root + "/loader.sce"", -1);"
    "added = setdiff(who(""get""), [before; ""before""]);"
    "predef(""all"");"
    "loadXcosLibs(); loadScicos();"
    "mprintf(""added %s, block libraries %s\n"", strcat(added, "" ""), string(isdef(""Sourceslib"")));"]);
assert_checkequal(status, 0);
assert_checkequal(output($), "added pexulib, block libraries T");

// The internal functions stay out of sight at the top level while the
// documented ones and the blocks' jobs use them: after the start, after
// calls, and after clearglobal() dropped what the start kept (the
// functions load them again). completion offers pexulib's names alone.
folder = pexu_case_folder("internals_hidden");
[status, output] = pexu_run_script(folder, [
    "exec(""" + root + "/loader.sce"", -1);"
    "loadXcosLibs(); loadScicos();"
    "function say(stage)"
    "    shown = setdiff(completion(""pexu_""), libraryinfo(""pexulib""));"
    "    mprintf(""%s: extra %s, pexu_dialog %s\n"", stage, sci2exp(shown), string(isdef(""pexu_dialog"")));"
    "endfunction"
    "say(""started"");"
    "blk = pexu_block(""PEXU_EP"", ""device"", 3, ""endpoint"", 7);"
    "say(""called"");"
    "clearglobal();"
    "dev = pexu_block(""PEXU_DEV"", ""device"", 5);"
    "def = PEXU_EP(""define"");"
    "say(""reloaded"");"
    "mprintf(""ipar %s / %s\n"", strcat(string(blk.model.ipar([6 7])), "",""), string(dev.model.ipar(6)));"]);
assert_checkequal(status, 0);
assert_checkequal(output($-3:$), [
    "started: extra [], pexu_dialog F"
    "called: extra [], pexu_dialog F"
    "reloaded: extra [], pexu_dialog F"
    "ipar 3,7 / 5"]);

// Where libpexu is looked for, in a scratch tree: tree/toolbox is the
// toolbox, tree/build/main/bin the source tree's build folder (found only
// where toolbox/etc/development_library_dir records it, as in the source
// tree; an installed toolbox has no such file), tree/named a folder
// PEXU_LIBRARY_DIR may name.
function tree = pexu_library_tree(name, files, record)
    tree = pexu_case_folder(name);
    for file = files(:)'
        path = pathconvert(tree + "/" + file, %f);
        mkdir(fileparts(path, "path"));
        mputl("", path);
    end
    mkdir(tree + "/toolbox");
    mkdir(tree + "/named");
    if record <> [] then
        mkdir(tree + "/toolbox/etc");
        mputl(record, tree + "/toolbox/etc/development_library_dir");
    end
endfunction

so = "libpexu.so";
dll = "libpexu.dll";
tree_record = ["# the source tree''s build"; ""; "../build/main/bin"];
// name | files in the tree | etc/development_library_dir's lines ([]: none)
// | platform | other platforms | PEXU_LIBRARY_DIR (relative to the tree, "-"
// unset) | folder found (relative) or "" | words of the one-line problem
// ("!words": words it must not hold)
cases = list( ..
    list("own_first", ["toolbox/lib/linux-x86_64/" + so; "named/" + so; "build/main/bin/" + so], ..
         tree_record, "linux-x86_64", [], "named", "toolbox/lib/linux-x86_64", []), ..
    list("named_next", ["named/" + so; "build/main/bin/" + so], ..
         tree_record, "linux-x86_64", [], "named", "named", []), ..
    list("named_empty_reported", ["build/main/bin/" + so], ..
         tree_record, "linux-x86_64", [], "named", "", ["named/" + so; "PEXU_LIBRARY_DIR"]), ..
    list("build_tree_last", ["build/main/bin/" + so], ..
         tree_record, "linux-x86_64", [], "-", "build/main/bin", []), ..
    list("recorded_folder", ["build/main/bin/" + so; "build/other/" + so], ..
         "../build/other", "linux-x86_64", [], "-", "build/other", []), ..
    list("nowhere", [], ..
         tree_record, "linux-x86_64", [], "-", "", ["toolbox/lib/linux-x86_64"; "build/main/bin"; "PEXU_LIBRARY_DIR"]), ..
    list("installed_no_tree", ["build/main/bin/" + so], ..
         [], "linux-x86_64", [], "-", "", ["toolbox/lib/linux-x86_64"; "PEXU_LIBRARY_DIR"; ..
                                            "archive for linux-x86_64"; "!build/main/bin"; "!CMake"]), ..
    list("win64_own", ["toolbox/lib/windows-x64/" + dll; "toolbox/lib/windows-x86/" + dll], ..
         [], "windows-x64", "windows-x86", "-", "toolbox/lib/windows-x64", []), ..
    list("win32_own", ["toolbox/lib/windows-x64/" + dll; "toolbox/lib/windows-x86/" + dll], ..
         [], "windows-x86", "windows-x64", "-", "toolbox/lib/windows-x86", []), ..
    list("win64_only_32bit", ["toolbox/lib/windows-x86/" + dll], ..
         [], "windows-x64", "windows-x86", "-", "", ["for 64-bit Windows"; "for 32-bit Windows alone"; "lib/windows-x86"]), ..
    list("win32_only_64bit", ["toolbox/lib/windows-x64/" + dll; "build/main/bin/" + so], ..
         tree_record, "windows-x86", "windows-x64", "-", "", ["for 32-bit Windows"; "for 64-bit Windows alone"; "lib/windows-x64"]), ..
    list("win64_nowhere", ["build/main/bin/" + dll], ..
         [], "windows-x64", "windows-x86", "-", "", ["archive for 64-bit Windows"; "!build/main/bin"]), ..
    list("win64_named_beats_other_bitness", ["toolbox/lib/windows-x86/" + dll; "named/" + dll], ..
         [], "windows-x64", "windows-x86", "named", "named", []));
for k = 1:size(cases)
    c = cases(k);
    tree = pexu_library_tree(c(1), c(2), c(3));
    named_folder = "";
    if c(6) <> "-" then
        named_folder = tree + "/" + c(6);
    end
    [found, problem] = pexu_find_library_dir(tree + "/toolbox", c(4), c(5), named_folder, ..
                                             pexu_tree_library_dir(tree + "/toolbox"));
    if c(7) <> "" then
        assert_checkequal([c(1), problem], [c(1), ""]);
        assert_checkequal([c(1), found], [c(1), pathconvert(fullpath(tree + "/" + c(7)), %f)]);
    else
        assert_checkequal([c(1), string(size(problem, "*"))], [c(1), "1"]);
        for words = c(8)(:)'
            absent = part(words, 1) == "!";
            if absent then
                words = part(words, 2:length(words));
            end
            if (strindex(problem, words) == []) <> absent then
                error(msprintf("%s: ""%s"" %s the problem line: %s", c(1), words, ..
                               ["not in", "in"](1 + bool2s(absent)), problem));
            end
        end
    end
end

// The test runner protects every variable that exists when a test starts,
// pexulib among them; the unloader must be able to clear it.
predef("clear");
exec(root + "/unloader.sce", -1);
assert_checkfalse(c_link("pexu_dev_fnc"));
assert_checkfalse(c_link("pexu_ep_fnc"));
assert_checkfalse(isdef("pexulib"));
