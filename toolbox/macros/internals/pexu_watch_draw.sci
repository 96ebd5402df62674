// Shows samples ([seconds, value] rows, value %nan where a reading failed)
// in pexu_watch's figure, its title with the counts so far.
function pexu_watch_draw(watch_figure, samples, what, counts)
    axes = watch_figure.children(watch_figure.children.type == "Axes");
    curve = axes.children(1).children(1);
    curve.data = samples;
    times = samples(:, 1);
    values = samples(~isnan(samples(:, 2)), 2);
    if values == [] then
        values = 0;
    end
    low = min(values);
    high = max(values);
    margin = max((high - low) * 0.05, 1);
    axes.data_bounds = [min(times), low - margin; max(max(times), min(times) + 1), high + margin];
    axes.title.text = "pexu_watch: " + pexu_watch_progress(what, counts);
endfunction
