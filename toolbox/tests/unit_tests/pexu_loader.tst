// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The toolbox loads in scilab-cli: the loader (run by the test runner) has
// linked both computational functions; without libpexu in the folder that
// PEXU_LIBRARY_DIR names, loading stops with a message naming the file; the
// unloader unlinks libpexu and forgets the macros. DESCRIPTION reads as
// the package manager reads it.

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
    "exec(""" + root + "/loader.sce"", -1);"]);
assert_checkequal(status, 1);
failure = output(grep(output, "host script failed"));
expected_file = pathconvert(folder + "/libpexu" + getdynlibext(), %f);
assert_checktrue(strindex(strcat(failure), expected_file) <> []);
assert_checktrue(strindex(strcat(failure), "PEXU_LIBRARY_DIR") <> []);

// The test runner protects every variable that exists when a test starts,
// pexulib among them; the unloader must be able to clear it.
predef("clear");
exec(root + "/unloader.sce", -1);
assert_checkfalse(c_link("pexu_dev_fnc"));
assert_checkfalse(c_link("pexu_ep_fnc"));
assert_checkfalse(isdef("pexulib"));
