// The GUI test of pexu_watch (from gui_test.sce): a watch of the simulated
// counter until its figure is closed. Beside it, a shell waits for the
// figure, lets it draw for a while, takes a screenshot (watch.png in out)
// and closes the window as its close button would (close_window.py).
function pexu_gui_watch(harness_dir, out)
    title = "pexu_watch: device 1 endpoint 4";
    closer = harness_dir + "/close_window.py";
    shot = out + "/watch.png";
    host(msprintf("(python3 ''%s'' ''%s'' 60 --wait-only && sleep 4 && import -window root ''%s'' && " + ..
                  "python3 ''%s'' ''%s'' 10) > ''%s/watch-closer.log'' 2>&1 &", closer, title, shot, ..
                  closer, title, out));
    pexu_use_simulated_bus();
    windows = winsid();
    // A closer that fails cannot hold the test: the watch stops by itself
    // after a minute.
    [samples, ok] = pexu_watch(1, 4, rate=20, duration=60);
    pexu_use_port_library();
    readings = size(samples, 1);
    pexu_gui_check("pexu_watch stops when its figure is closed", readings > 0 & samples($, 1) < 50, ..
                   msprintf("%d readings, the last at %.1f s", readings, samples($, 1)));
    pexu_gui_check("pexu_watch returns the counter''s readings 0, 1, 2, ...", ok & readings >= 20 & ..
                   isequal(samples(:, 2)', 0:readings - 1), msprintf("%d readings, ok %s", readings, string(ok)));
    pexu_gui_check("pexu_watch''s figure is gone once closed", isequal(winsid(), windows), ..
                   "graphic windows " + sci2exp(winsid()) + ", " + sci2exp(windows) + " before");
    pexu_gui_check("pexu_watch''s screenshot taken while it ran", isfile(shot), "no " + shot);
    [binds, report] = pexu_binding_report();
    pexu_gui_check("pexu_watch releases the port", report($) == "bound now: no", report($));
    pexu_gui_watch_twice(out);
endfunction

// The help example's two watches: the second figure opens beside the first,
// which stays with its curve, and a watch whose every reading fails says so
// in its figure.
function pexu_gui_watch_twice(out)
    pexu_use_simulated_bus();
    windows = winsid();
    pexu_watch(1, 4, count=5, rate=50);
    [samples, ok] = pexu_watch(2, 4, count=3);
    pexu_use_port_library();
    opened = setdiff(winsid(), windows);
    pexu_gui_check("two watches leave two figures", size(opened, "*") == 2, "new figures " + sci2exp(opened));
    if size(opened, "*") <> 2 then
        return
    end
    first = findobj("figure_id", opened(1));
    second = findobj("figure_id", opened(2));
    pexu_gui_check("the second watch''s figure is not on top of the first", ..
                   or(first.figure_position <> second.figure_position), ..
                   "both at " + sci2exp(first.figure_position));
    texts = second.children(second.children.type == "Axes").children;
    notice = texts(texts.type == "Text");
    said = "";
    if notice <> [] then
        said = notice(1).text;
    end
    pexu_gui_check("a watch with no valid reading says so in its figure", said == "no valid reading" & ~ok, ..
                   "figure text """ + said + """, ok " + string(ok));
    none = first.children(first.children.type == "Axes").children;
    pexu_gui_check("a watch with valid readings says nothing of the kind", none(none.type == "Text") == [], ..
                   "a text in the first figure");
    sleep(1000);
    host("import -window root ''" + out + "/watch-twice.png''");
    close(opened);
endfunction
