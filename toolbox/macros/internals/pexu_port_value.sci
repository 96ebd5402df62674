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

// text with every hexadecimal literal (0x378, 0X3BC) written in decimal; a
// 0x inside a name or a number (a0x3, 1.0x) is left as it is.
function text = pexu_decimal_literals(text)
    [starts, ends, literals] = regexp(text, "/(?<![\w.])0[xX][0-9a-fA-F]+(?![\w.])/");
    for k = size(starts, "*"):-1:1
        decimal = string(hex2dec(part(literals(k), 3:length(literals(k)))));
        text = part(text, 1:starts(k) - 1) + decimal + part(text, ends(k) + 1:length(text));
    end
endfunction

// Evaluates `expression` with the variables of %scicos_context defined, as
// Scicos evaluates a dialog field. failure is "" or the evaluation's error.
function [value, failure] = pexu_evaluate_in_context(%expression)
    // Local names start with % so that no context variable hides them.
    if isdef("%scicos_context") & typeof(%scicos_context) == "st" then
        %names = fieldnames(%scicos_context);
        for %k = 1:size(%names, "*")
            execstr(%names(%k) + " = %scicos_context(%names(%k));");
        end
    end
    %failure = "";
    %value = [];
    if execstr("%value = " + %expression + ";", "errcatch") <> 0 then
        %failure = pexu_caught_error();
        %value = [];
    end
    value = %value;
    failure = %failure;
endfunction
