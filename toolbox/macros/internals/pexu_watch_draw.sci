// Shows samples ([seconds, value] rows, value %nan where a reading failed)
// in pexu_watch's figure, its title with the counts so far; while no
// reading is valid, says so across the empty axes.
function pexu_watch_draw(watch_figure, samples, what, counts)
    axes = watch_figure.children(watch_figure.children.type == "Axes");
    curve = axes.children($).children(1);
    curve.data = samples;
    times = samples(:, 1);
    values = samples(~isnan(samples(:, 2)), 2);
    none_valid = values == [];
    if none_valid then
        values = 0;
    end
    low = min(values);
    high = max(values);
    margin = max((high - low) * 0.05, 1);
    axes.data_bounds = [min(times), low - margin; max(max(times), min(times) + 1), high + margin];
    axes.title.text = "pexu_watch: " + pexu_watch_progress(what, counts);
    notice = axes.children(axes.children.type == "Text");
    if none_valid then
        middle = [mean(axes.data_bounds(:, 1)), 0];
        if notice == [] then
            sca(axes);
            xstring(middle(1), middle(2), "no valid reading");
            notice = gce();
            notice.text_box_mode = "centered";
            notice.text_box = [0, 0];
            notice.font_size = 4;
            notice.font_foreground = color("red");
        end
        notice.data = middle;
    elseif notice <> [] then
        delete(notice);
    end
endfunction
