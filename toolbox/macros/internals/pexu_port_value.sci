// Value of the Port field of a pexu block: `text` as the user typed it, a
// Scilab expression in which hexadecimal literals such as 0x378 stand for
// their value, evaluated with the variables of the diagram's context
// (%scicos_context, as Scicos sets it for a set job). Returns the port, or
// [] and the lines of a message naming the field, ready for message().
function [port, problem] = pexu_port_value(text)
    port = [];
    problem = [];
    text = strcat(text, " ");
    if stripblanks(text) == "" then
        problem = ["Wrong value for ''Port'' parameter: the field is empty."; ..
                   pexu_port_expected()];
        return
    end
    [value, failure] = pexu_evaluate_in_context(pexu_decimal_literals(text));
    if failure <> "" then
        problem = [msprintf("Wrong value for ''Port'' parameter: %s cannot be evaluated: %s", ..
                            text, failure); pexu_port_expected()];
        return
    end
    if type(value) <> 1 then
        problem = [msprintf("Wrong type for ''Port'' parameter: %s is not a number.", text); ..
                   pexu_port_expected()];
        return
    end
    range = pexu_setting_ranges().port;
    problem = pexu_field_problem("Port", value, 1, range(1), range(2));
    if problem == [] then
        port = value;
    end
endfunction

function expected = pexu_port_expected()
    range = pexu_setting_ranges().port;
    expected = msprintf("An integer from %d to %d expected (888, 0x378, or an expression such as PORT).", ..
                        range(1), range(2));
endfunction
