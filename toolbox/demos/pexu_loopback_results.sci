// Results of the loopback diagram (pexu_loopback_diagram): the table of
// sent and received values, its CSV file, its plot, and the demo run that
// prints them.

// The 16-bit value an endpoint block sends for its input: rounded half up,
// saturated to 0..65535; not a number sends 0.
function value = pexu_sent_value(input)
    value = min(max(floor(input + 0.5), 0), 65535);
    value(isnan(input)) = 0;
endfunction

// One row per step: step, time, input of the writer, value it sent, value
// the reader received. The recorders are the workspace variables the
// diagram's To-Workspace blocks left (fields time and values).
function table = pexu_loopback_table(sent, received)
    steps = size(sent.time, 1);
    table = [(1:steps)', sent.time, sent.values, pexu_sent_value(sent.values), ..
             received.values];
endfunction

// Rows whose received value is not the value sent one step earlier; the
// first step receives `initial`, the register's default.
function rows = pexu_loopback_mismatches(table, initial)
    expected = [initial; table(1:$-1, 4)];
    rows = find(table(:, 5) <> expected);
endfunction

// A long table shows its first and last ten rows (the CSV file has them all).
function pexu_print_loopback_table(table)
    mprintf("\n  step   time (s)      input   sent   received\n");
    rows = 1:size(table, 1);
    shown = 10;
    if size(rows, "*") > 2 * shown + 1 then
        rows = [1:shown, -1, (size(table, 1) - shown + 1):size(table, 1)];
    end
    for k = rows
        if k < 0 then
            mprintf("  ...    (%d rows more)\n", size(table, 1) - 2 * shown);
            continue
        end
        mprintf("  %4d   %8.3f   %8.2f   %4d   %8d\n", table(k, 1), table(k, 2), ..
                table(k, 3), table(k, 4), table(k, 5));
    end
endfunction

function pexu_write_loopback_csv(table, path)
    header = "step,time,input,sent,received";
    rows = msprintf("%d,%.6f,%.6f,%d,%d\n", table);
    mputl([header; rows], path);
endfunction

// Both signals over time, saved to `path` and left on screen beside the
// run's scope (the current window, if any); only where Scilab has its
// graphics.
function pexu_plot_loopback(table, path)
    beside = [];
    if winsid() <> [] then
        scope = gcf();
        beside = [scope.figure_position(1) + scope.figure_size(1), scope.figure_position(2)];
    end
    figure_handle = scf();
    if beside <> [] then
        figure_handle.figure_position = beside;
    end
    plot2d2(table(:, 2), [table(:, 4), table(:, 5)], style = [2, 5], ..
            leg = "sent to endpoint 2@received from endpoint 3");
    xtitle("pexu loopback", "time (s)", "value");
    xs2png(figure_handle, path);
endfunction

// Whether this Scilab can draw the scope and the plot. Scilab draws with
// OpenGL's compatibility profile: where the display offers none (Xvfb's
// Mesa unless MESA_GL_VERSION_OVERRIDE asks for it), every window fails to
// draw and exporting a figure never returns, which would hang the demo. It
// then runs without graphics and says why.
function can_draw = pexu_demo_can_draw()
    can_draw = getscilabmode() <> "NWNI";
    if ~can_draw then
        return
    end
    jimport com.jogamp.opengl.GLProfile;
    can_draw = GLProfile.isAvailable("GL2");
    if type(can_draw) <> 4 then
        can_draw = junwrap(can_draw);
    end
    jremove(GLProfile);
    if ~can_draw then
        mprintf("pexu loopback: no scope and no plot: this display offers no OpenGL " + ..
                "compatibility profile, which Scilab draws with (on a virtual X display, " + ..
                "start Scilab with MESA_GL_VERSION_OVERRIDE=3.0).\n");
    end
endfunction

// Folder of the demos' outputs: PEXU_DEMO_DIR when set, else pexu_demo in
// Scilab's temporary folder of this session.
function folder = pexu_demo_folder()
    folder = getenv("PEXU_DEMO_DIR", "");
    if folder == "" then
        folder = fullfile(TMPDIR, "pexu_demo");
    end
endfunction

// The demo: runs the loopback diagram on the simulated bus (unless
// PEXU_PORT_LIBRARY already names a port library), with its scope where
// Scilab has graphics, prints the blocks' console lines and the table,
// and writes into `folder` (pexu_demo_folder() when left out)
// pexu_loopback.csv, the blocks' pexusettings_default.conf and, with
// graphics, pexu_loopback.png, which it also shows. The session's port
// choice and current folder are as they were when it returns. When no port
// library can be bound it stops before the run with the reason in one line.
function table = pexu_run_loopback_demo(period, steps, realtime, folder)
    [names, macros] = libraryinfo("pexulib");
    pexu_internalslib = lib(macros + "/internals");
    if argn(2) < 4 then
        folder = pexu_demo_folder();
    end
    // Scicos's blocks for the diagram and its run, here and not in the
    // caller's workspace.
    loadXcosLibs();
    loadScicos();
    mkdir(folder);
    // The run changes into it: a relative name would move.
    folder = fullpath(folder);
    chosen_here = getenv("PEXU_PORT_LIBRARY", "") == "";
    if chosen_here then
        pexu_use_simulated_bus();
    end
    caller_folder = pwd();
    try
        table = pexu_loopback_demo_steps(period, steps, realtime, folder);
    catch
        failure = pexu_caught_error();
        cd(caller_folder);
        pexu_restore_port_choice(chosen_here);
        error(failure);
    end
    cd(caller_folder);
    pexu_restore_port_choice(chosen_here);
endfunction

function pexu_restore_port_choice(chosen_here)
    if chosen_here then
        pexu_use_port_library();
    end
endfunction

function table = pexu_loopback_demo_steps(period, steps, realtime, folder)
    mprintf("pexu loopback: %d steps of %g s, %s, port library %s\n", steps, period, ..
            pexu_pace_text(realtime), getenv("PEXU_PORT_LIBRARY"));
    problem = pexu_binding_problem();
    if problem <> "" then
        error(problem);
    end
    scs_m = pexu_loopback_diagram(period, steps, realtime);
    has_graphics = pexu_demo_can_draw();
    // The blocks write the settings they use into the current folder.
    cd(folder);
    tic();
    if has_graphics then
        scicos_simulate(scs_m, list());
    else
        scicos_simulate(scs_m, list(), "nw");
    end
    elapsed = toc();
    table = pexu_loopback_table(pexu_sent, pexu_received);
    pexu_print_loopback_table(table);

    mismatches = pexu_loopback_mismatches(table, 0);
    if mismatches == [] then
        mprintf("\nEvery received value is the value sent one step earlier.\n");
    else
        mprintf("\n%d of %d received values differ from the value sent one step earlier.\n", ..
                size(mismatches, "*"), steps);
    end
    mprintf("Simulated %g s in %.2f s of wall time.\n", scs_m.props.tf, elapsed);

    csv = fullfile(folder, "pexu_loopback.csv");
    pexu_write_loopback_csv(table, csv);
    mprintf("Table written to %s\n", csv);
    if has_graphics then
        png = fullfile(folder, "pexu_loopback.png");
        pexu_plot_loopback(table, png);
        mprintf("Plot written to %s\n", png);
    end
endfunction

function text = pexu_pace_text(realtime)
    if realtime == 2 then
        text = "paced by PEXU_RT";
    elseif realtime > 0 then
        text = "paced at real time";
    else
        text = "as fast as possible";
    end
endfunction
