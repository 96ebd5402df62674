// Checks the link fields that head the dialog of both pexu blocks: the
// Port field's text (see pexu_port_value) and the numbers of the others.
// Returns the port and [], or the message of the first invalid field. The
// names are the ones the dialogs show, so a message points at a field. The
// ranges are libpexu's (pexu_setting_ranges), which its blocks apply to the
// settings file too.
function [port, problem] = pexu_link_problem(port_text, cs, speedfactor, pausefactor, instance)
    largest = 2^31 - 1;
    ranges = pexu_setting_ranges();
    [port, problem] = pexu_port_value(port_text);
    if problem == [] then
        problem = pexu_field_problem("Chip select", cs, 1, ranges.cs(1), ranges.cs(2));
    end
    if problem == [] then
        problem = pexu_field_problem("Speed factor", speedfactor, 1, ranges.speedfactor(1), ranges.speedfactor(2));
    end
    if problem == [] then
        problem = pexu_field_problem("Pause factor", pausefactor, 1, ranges.pausefactor(1), ranges.pausefactor(2));
    end
    if problem == [] then
        problem = pexu_field_problem("Instance number", instance, 1, -largest - 1, largest);
    end
endfunction
