// Checks the link fields that head the dialog of both pexu blocks: the
// Port field's text (see pexu_port_value) and the numbers of the others,
// within pexu_link_bounds. Returns the port and [], or the message of the
// first invalid field. The names are the ones the dialogs show, so a
// message points at a field.
function [port, problem] = pexu_link_problem(port_text, cs, speedfactor, pausefactor, instance)
    bounds = pexu_link_bounds();
    [port, problem] = pexu_port_value(port_text);
    names = ["Chip select"; "Speed factor"; "Pause factor"; "Instance number"];
    values = list(cs, speedfactor, pausefactor, instance);
    for k = 1:size(names, "*")
        if problem <> [] then
            break
        end
        problem = pexu_field_problem(names(k), values(k), 1, bounds(k + 1, 1), bounds(k + 1, 2));
    end
endfunction
