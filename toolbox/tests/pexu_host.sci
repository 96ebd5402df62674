// End-to-end test support: runs a diagram in a fresh Scilab host process,
// so the blocks' console lines (printed by libpexu on the process's
// standard output) can be read back. The toolbox must be loaded. The tests
// reach its internal functions too: their library is loaded here, in the
// scope that runs this file.

[pexu_names, pexu_macros] = libraryinfo("pexulib");
pexu_internalslib = lib(pexu_macros + "/internals");
clear pexu_names pexu_macros;

function root = pexu_toolbox_root()
    [names, macros_path] = libraryinfo("pexulib");
    root = fullpath(macros_path + "/..");
endfunction

// The command-line Scilab of this installation.
function command = pexu_scilab_cli()
    if getos() == "Windows" then
        command = """" + SCI + "\bin\WScilex-cli.exe""";
    else
        command = strsubst(SCI, "|/share/scilab/?$|", "", "r") + "/bin/scilab-cli";
    end
endfunction

// A new empty folder under TMPDIR to run one case in: the blocks write
// pexusettings_default.conf into the host's current folder.
function folder = pexu_case_folder(name)
    folder = fullfile(TMPDIR, name);
    if isdir(folder) then
        removedir(folder);
    end
    mkdir(folder);
endfunction

// Runs `script` (lines of Scilab) in a scilab-cli started in `folder`, after
// loading the toolbox, Scicos's blocks (as a user's script does) and the
// demo diagrams. An error in the script makes
// the host exit with status 1. Returns the exit status and the lines the
// host printed on standard output, libpexu's console lines among them.
function [status, output] = pexu_run_in_host(folder, script)
    root = pexu_toolbox_root();
    [status, output] = pexu_run_script(folder, [
        "exec(""" + root + "/loader.sce"", -1);"
        "pexu_internalslib = lib(""" + root + "/macros/internals"");"
        "loadXcosLibs(); loadScicos();"
        "exec(""" + root + "/demos/pexu_diagrams.sci"", -1);"
        "exec(""" + root + "/demos/pexu_loopback_results.sci"", -1);"
        script(:)]);
endfunction

// The command-line Scilab with Java and graphics (NW mode) of this
// installation. On Linux it stops at start without an X display, even when
// it draws nothing: it gets a virtual one.
function command = pexu_scilab_adv_cli()
    if getos() == "Windows" then
        command = """" + SCI + "\bin\Scilex.exe""";
    else
        command = "xvfb-run -a " + strsubst(SCI, "|/share/scilab/?$|", "", "r") + "/bin/scilab-adv-cli";
    end
endfunction

// Runs `script` as it is in a scilab-cli started in `folder`; an error makes
// the host print it and exit with status 1.
function [status, output] = pexu_run_script(folder, script)
    [status, output] = pexu_run_script_with(pexu_scilab_cli(), folder, script);
endfunction

// The same with the Scilab that `command` starts.
function [status, output] = pexu_run_script_with(command, folder, script)
    lines = [
        "try"
        "    " + script(:)
        "catch"
        "    [message, number, line, where] = lasterror();"
        "    mprintf(""host script failed: %s (error %d at line %d of %s)\n"", strcat(message, "" ""), number, line, where);"
        "    exit(1);"
        "end"
        "exit(0);"];
    mputl(lines, fullfile(folder, "run.sce"));
    status = host("cd """ + folder + """ && " + command + ..
                  " -nb -quit -f run.sce > stdout.txt 2> stderr.txt");
    output = mgetl(fullfile(folder, "stdout.txt"));
endfunction

// Lines of output that begin with prefix.
function found = pexu_lines_with_prefix(output, prefix)
    found = [];
    for k = 1:size(output, "*")
        if part(output(k), 1:length(prefix)) == prefix then
            found = [found; output(k)];
        end
    end
endfunction

// The lines libpexu printed, in order: stage lines ("PEXU-IO-...") and
// their detail lines (indented by fourteen spaces).
function console = pexu_console_lines(output)
    detail_indent = part(" ", 1:14);
    console = [];
    for k = 1:size(output, "*")
        line = output(k);
        if part(line, 1:8) == "PEXU-IO-" | ..
           (part(line, 1:14) == detail_indent & part(line, 15) <> " ") then
            console = [console; line];
        end
    end
endfunction

// Fails with a readable report unless `expected` lines appear in `lines`
// in this order (other lines may come between them).
function pexu_check_in_order(lines, expected, what)
    position = 0;
    for k = 1:size(expected, "*")
        later = find(lines((position + 1):$) == expected(k));
        if later == [] then
            error(msprintf("%s: line ""%s"" missing (after line %d) in:\n%s", what, ..
                           expected(k), position, strcat(lines, ascii(10))));
        end
        position = position + later(1);
    end
endfunction

// How many of the frames that send `values` to device/endpoint fail when no
// device drives the reply lines (a device marked absent, or a port where
// the bus is not): every reply nibble then reads 15 and the replies cancel
// out of the check nibble, so a frame passes exactly when device, endpoint
// and the four sent nibbles combine to 15.
function failures = pexu_undriven_frame_failures(device, endpoint, values)
    undriven = 15;
    failures = 0;
    for value = values(:)'
        check = bitxor(device, endpoint);
        for shift = [12 8 4 0]
            check = bitxor(check, modulo(floor(value / 2^shift), 16));
        end
        failures = failures + bool2s(check <> undriven);
    end
endfunction

// Runs the pexu tool beside libpexu in `folder` with the command-line
// words given (one string), on the port library the environment names, as
// a shell user would. Returns its exit status and the lines of its standard
// output and standard error.
function [status, out, err] = pexu_run_tool(folder, words)
    tool = pexu_library_dir() + filesep() + "pexu";
    status = host("cd """ + folder + """ && """ + tool + """ " + words + " > tool_out.txt 2> tool_err.txt");
    out = mgetl(fullfile(folder, "tool_out.txt"));
    err = mgetl(fullfile(folder, "tool_err.txt"));
endfunction
