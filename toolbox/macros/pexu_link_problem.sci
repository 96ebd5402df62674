// Checks the link fields that head the dialog of both pexu blocks and
// returns the message of the first invalid one, or [] when all are valid.
// The names are the ones the dialogs show, so a message points at a field.
function problem = pexu_link_problem(port, cs, speedfactor, pausefactor, instance)
    largest = 2^31 - 1;
    problem = pexu_field_problem("Port", port, 1, 0, 65535);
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
