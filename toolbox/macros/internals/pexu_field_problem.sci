// Checks one dialog field of a pexu block: it must hold `count` real,
// finite integers from `lowest` to `highest`. Returns [] when the field is
// valid, otherwise the lines of a message that names the field and says
// what was expected, ready for message().
function problem = pexu_field_problem(name, value, count, lowest, highest)
    // Every set job checks each field before each run: the valid case
    // stays cheap, the message is written only for a refused field.
    problem = [];
    if size(value, "*") <> count then
        problem = [msprintf("Wrong size for ''%s'' parameter: %d value(s) given.", ..
                            name, size(value, "*")); pexu_expected_text(count, lowest, highest)];
        return
    end
    if ~isreal(value) then
        problem = [msprintf("Wrong value for ''%s'' parameter: complex values are not allowed.", name); ..
                   pexu_expected_text(count, lowest, highest)];
        return
    end
    value = double(value);
    // Not within the (finite) bounds also catches %nan and %inf.
    bad = find(~(value >= lowest & value <= highest & value == round(value)));
    if bad <> [] then
        problem = [msprintf("Wrong value for ''%s'' parameter: %s.", ..
                            name, pexu_value_text(value, bad(1), count)); ..
                   pexu_expected_text(count, lowest, highest)];
    end
endfunction

function expected = pexu_expected_text(count, lowest, highest)
    expected = msprintf("%s from %d to %d expected.", pexu_integers_phrase(count), lowest, highest);
endfunction

function phrase = pexu_integers_phrase(count)
    if count == 1 then
        phrase = "An integer";
    else
        phrase = msprintf("%d integers, each", count);
    end
endfunction

// The offending value, with its position when the field is a vector.
function text = pexu_value_text(value, k, count)
    text = string(value(k));
    if count > 1 then
        text = msprintf("%s (entry %d)", text, k);
    end
endfunction
