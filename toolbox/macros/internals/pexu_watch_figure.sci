// The figure pexu_watch draws in: time against value, one line, titled
// with what is watched; closing it stops the watch.
function watch_figure = pexu_watch_figure(what)
    watch_figure = scf(max([winsid(), -1]) + 1);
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
