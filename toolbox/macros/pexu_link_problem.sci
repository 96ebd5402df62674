// Checks the link fields that head the dialog of both pexu blocks: the
// Port field's text (see pexu_port_value) and the numbers of the others.
// Returns the port and [], or the message of the first invalid field. The
// names are the ones the dialogs show, so a message points at a field.
function [port, problem] = pexu_link_problem(port_text, cs, speedfactor, pausefactor, instance)
    largest = 2^31 - 1;
    [port, problem] = pexu_port_value(port_text);
    if problem == [] then
        problem = pexu_field_problem("Chip select", cs, 1, 1, 3);
    end
    if problem == [] then
        problem = pexu_field_problem("Speed factor", speedfactor, 1, 0, largest);
    end
    if problem == [] then
        problem = pexu_field_problem("Pause factor", pausefactor, 1, 0, largest);
    end
    if problem == [] then
        problem = pexu_field_problem("Instance number", instance, 1, -largest - 1, largest);
    end
endfunction
