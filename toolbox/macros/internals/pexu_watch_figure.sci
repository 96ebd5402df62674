// The figure pexu_watch draws in: time against value, one line, titled
// with what is watched; closing it stops the watch.
function watch_figure = pexu_watch_figure(what)
    windows = winsid();
    watch_figure = scf(max([windows, -1]) + 1);
    // Beside the newest figure, not over it: the figure of a watch before
    // stays open with its curve.
    if windows <> [] then
        newest = findobj("figure_id", max(windows));
        watch_figure.figure_position = newest.figure_position + [40, 40];
    end
    watch_figure.figure_name = "pexu_watch: " + what;
    watch_figure.background = color("white");
    axes = gca();
    plot2d(0, 0);
    axes.x_label.text = "time (s)";
    axes.y_label.text = "value";
    axes.title.text = "pexu_watch: " + what + ", starting";
    curve = axes.children(1).children(1);
    curve.foreground = color("blue");
    curve.thickness = 2;
    curve.data = zeros(0, 2);
endfunction
