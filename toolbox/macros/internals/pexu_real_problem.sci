// Checks one real dialog field of a pexu block: a single real, finite
// number above `lowest` (or from `lowest` on, when `inclusive`). Returns []
// when valid, otherwise the lines of a message naming the field, in the
// words of pexu_field_problem.
function problem = pexu_real_problem(name, value, lowest, inclusive)
    problem = [];
    if inclusive then
        expected = msprintf("A number from %s on expected.", string(lowest));
    else
        expected = msprintf("A number more than %s expected.", string(lowest));
    end
    if size(value, "*") <> 1 then
        problem = [msprintf("Wrong size for ''%s'' parameter: %d value(s) given.", name, size(value, "*")); ..
                   expected];
        return
    end
    if ~isreal(value) then
        problem = [msprintf("Wrong value for ''%s'' parameter: complex values are not allowed.", name); expected];
        return
    end
    value = double(value);
    if isnan(value) | isinf(value) | value < lowest | (~inclusive & value == lowest) then
        problem = [msprintf("Wrong value for ''%s'' parameter: %s.", name, string(value)); expected];
    end
endfunction
