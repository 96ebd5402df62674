// The options of a pexu console function, checked: the link settings
// (port, cs, speedfactor, pausefactor, instance) and the function's own.
// A user gives them
//   - as named arguments, pexu_read(1, 4, port=632), which Scilab puts in
//     the caller's formals of those names;
//   - as name/value pairs, pexu_read(1, 4, "port", 632, "cs", 2), or as one
//     struct, pexu_read(1, 4, struct("port", 632)), which start in the
//     caller's formal option_pairs (the first option argument, before the
//     named ones) and go on in the formals after it and in varargin.
// A number where the options start would land in the first named formal
// unseen (pexu_read(1, 4, 5) taken as a port): option_pairs catches it, and
// it is refused. `names` lists the named formals in order, `given` is
// exists(["option_pairs", names], "l") in the caller, `rest` its varargin;
// first is the number of the first option argument, argument_count the
// caller's argn(2). Returns a struct with one field per option given, and
// problem: "" or the message for the caller to raise.
function [options, problem] = pexu_options(fname, first, names, given, rest, argument_count)
    options = struct();
    problem = "";
    by_position = given(1);
    given = given(2:$);
    // A named argument that matches no formal is counted by argn but lands
    // nowhere.
    if argument_count > first - 1 + sum(bool2s([by_position, given])) + length(rest) then
        problem = msprintf(_("%s: Wrong name for an input argument: Must be in the set {%s}.\n"), fname, ..
                           strcat(names, ", "));
        return
    end
    // Values of the caller's formals; no local variable here bears an
    // option's name, so each name reads the caller's.
    if ~by_position then
        for k = find(given)
            execstr("option_value = " + names(k) + ";");
            [options(names(k)), problem] = pexu_option_value(fname, names(k), names(k), option_value);
            if problem <> "" then
                return
            end
        end
        return
    end
    option_values = list(option_pairs);
    for k = find(given)
        execstr("option_values($ + 1) = " + names(k) + ";");
    end
    for k = 1:length(rest)
        option_values($ + 1) = rest(k);
    end
    first_value = option_values(1);
    if typeof(first_value) == "st" then
        if length(option_values) > 1 then
            problem = msprintf(_("%s: Wrong number of input arguments: %d expected.\n"), fname, first);
            return
        end
        fields = fieldnames(first_value);
        for k = 1:size(fields, "*")
            problem = pexu_option_name(fname, first, fields(k), names);
            if problem <> "" then
                return
            end
            [options(fields(k)), problem] = pexu_option_value(fname, fields(k), fields(k), first_value(fields(k)));
            if problem <> "" then
                return
            end
        end
        return
    end
    if type(first_value) <> 10 | size(first_value, "*") <> 1 then
        problem = msprintf(_("%s: Wrong type for input argument #%d: An option name expected: options are " + ..
                             "given by name (%s=...) or as name/value pairs.\n"), fname, first, names(1));
        return
    end
    if modulo(length(option_values), 2) <> 0 then
        problem = msprintf(_("%s: Wrong number of input arguments: name/value pairs expected.\n"), fname);
        return
    end
    for k = 1:2:length(option_values)
        option_name = option_values(k);
        position = first + k - 1;
        if type(option_name) <> 10 | size(option_name, "*") <> 1 then
            problem = msprintf(_("%s: Wrong type for input argument #%d: string expected.\n"), fname, position);
            return
        end
        problem = pexu_option_name(fname, position, option_name, names);
        if problem <> "" then
            return
        end
        [options(option_name), problem] = pexu_option_value(fname, position + 1, option_name, ..
                                                            option_values(k + 1));
        if problem <> "" then
            return
        end
    end
endfunction

// An option name must be one of names.
function problem = pexu_option_name(fname, position, option_name, names)
    problem = "";
    if and(names <> option_name) then
        problem = msprintf(_("%s: Wrong value for input argument #%d: Must be in the set {%s}.\n"), fname, ..
                           position, strcat(names, ", "));
    end
endfunction

// One option's value, checked: a number within the commands library's
// range, a rate or a duration in seconds, or a boolean. position is the
// argument's number, or the option's name when it was given by name.
function [checked, problem] = pexu_option_value(fname, position, option_name, x)
    checked = x;
    problem = "";
    where = pexu_argument_label(position);
    select option_name
    case "write" then
        if type(x) <> 4 | size(x, "*") <> 1 then
            problem = msprintf(_("%s: Wrong type for input argument %s: A boolean expected.\n"), fname, where);
        end
    case "rate" then
        [checked, problem] = pexu_real_argument(fname, where, x);
        if problem <> "" then
            return
        end
        problem = pexu_call_library_problem(fname);
        if problem <> "" then
            return
        end
        text_size = 512;
        [rate_milli, status, text] = call("pexu_parse_rate_by_reference", msprintf("%.10g", checked), 1, ..
                                          "c", text_size, 5, "i", "out", [1, 1], 2, "i", [1, 1], 3, "i", ..
                                          [1, text_size], 4, "c");
        if status <> 0 then
            problem = msprintf(_("%s: Wrong value for input argument %s: %s.\n"), fname, where, text);
        end
    case "duration" then
        [checked, problem] = pexu_real_argument(fname, where, x);
        if problem == "" & (~(checked > 0) | checked == %inf) then
            problem = msprintf(_("%s: Wrong value for input argument %s: A positive number of seconds expected.\n"), ..
                               fname, where);
        end
    else
        [checked, problem] = pexu_integer_argument(fname, position, x, pexu_argument_id(option_name));
    end
endfunction

function [checked, problem] = pexu_real_argument(fname, where, x)
    checked = x;
    problem = "";
    if type(x) == 8 then
        checked = double(x);
    end
    if type(checked) <> 1 | size(checked, "*") <> 1 then
        problem = msprintf(_("%s: Wrong type for input argument %s: A real scalar expected.\n"), fname, where);
    elseif ~isreal(checked) then
        problem = msprintf(_("%s: Wrong type for input argument %s: A real scalar expected.\n"), fname, where);
    end
endfunction
