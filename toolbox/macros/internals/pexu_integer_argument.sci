// Checks input argument `position` of fname (its number, or its name for an
// option given by name), x, against the range of the commands library's
// argument `argument` (a PEXU_CMD_ number, see pexu_argument_id). Returns it
// as a double, and problem: "" or the message in Scilab's words, with the
// range text the pexu tool gives, for the function the user typed to raise
// (an error raised here would show this helper in the traceback). A problem
// given on entry is passed on unchecked, so checks can follow one another.
function [checked, problem] = pexu_integer_argument(fname, position, x, argument, problem)
    checked = x;
    if argn(2) < 5 then
        problem = "";
    end
    if problem <> "" then
        return
    end
    where = pexu_argument_label(position);
    if type(x) == 10 & size(x, "*") == 1 then
        problem = msprintf(_("%s: Wrong type for input argument %s: A real scalar expected, not the text ""%s""%s.\n"), ..
                           fname, where, x, pexu_number_hint(x, argument));
        return
    end
    if type(x) == 8 then
        x = double(x);
    end
    if type(x) <> 1 | size(x, "*") <> 1 | ~isreal(x) then
        problem = msprintf(_("%s: Wrong type for input argument %s: A real scalar expected.\n"), fname, where);
        return
    end
    if isnan(x) | x <> round(x) then
        problem = msprintf(_("%s: Wrong value for input argument %s: An integer value expected.\n"), fname, where);
        return
    end
    problem = pexu_call_library_problem(fname);
    if problem <> "" then
        return
    end
    text_size = 512;
    [checked, status, text] = call("pexu_parse_argument_by_reference", argument, 1, "i", ..
                                   msprintf("%.0f", x), 2, "c", text_size, 6, "i", ..
                                   "out", [1, 1], 3, "i", [1, 1], 4, "i", [1, text_size], 5, "c");
    if status <> 0 then
        problem = msprintf(_("%s: Wrong value for input argument %s: %s.\n"), fname, where, text);
    end
endfunction

// How to give a number that was typed as text: Scilab has no hexadecimal
// literal, so a port of "0x378" is hex2dec("378").
function hint = pexu_number_hint(text, argument)
    hint = "";
    digits = stripblanks(text);
    if grep(digits, "/^0[xX][0-9a-fA-F]+$/", "r") <> [] then
        hint = msprintf(": write hex2dec(""%s"")", part(digits, 3:length(digits)));
    elseif grep(digits, "/^[0-9]+$/", "r") <> [] then
        hint = msprintf(": write %s without quotes", digits);
    elseif argument == pexu_argument_id("port") then
        hint = ": write 888, or hex2dec(""378"") for 0x378";
    end
endfunction
