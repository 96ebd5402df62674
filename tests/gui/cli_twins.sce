// The command-line twins of the demo .zcos files (run by
// scripts/test.d/50-gui.sh in scilab-cli): each command-line demo the
// table of pexu_demo_zcos.sci names, run as a user runs it, in the folder
// PEXU_GUI_OUT/cli_NAME, which it is given as its output folder
// (PEXU_DEMO_DIR) and where it leaves its CSV table. Its console lines
// appear on standard output between "== cli NAME begin" and "== cli NAME
// end".

function pexu_cli_twins()
    out = getenv("PEXU_GUI_OUT");
    toolbox_dir = fullpath(get_absolute_file_path("cli_twins.sce") + "/../../toolbox");
    exec(toolbox_dir + "/loader.sce", -1);
    exec(toolbox_dir + "/gui/pexu_demo_zcos.sci", -1);
    demos = pexu_zcos_demos();
    for k = 1:size(demos, 1)
        folder = out + "/cli_" + demos(k, 1);
        mkdir(folder);
        cd(folder);
        setenv("PEXU_DEMO_DIR", folder);
        host("echo ''== cli " + demos(k, 1) + " begin''");
        exec(toolbox_dir + "/demos/" + demos(k, 2), -1);
        host("echo ''== cli " + demos(k, 1) + " end''");
    end
endfunction

try
    pexu_cli_twins();
catch
    mfprintf(0, "cli_twins: %s\n", lasterror());
    exit(1);
end
exit(0);
