// Value of the environment variable `name` and whether it is set: Scilab's
// getenv cannot tell an unset variable from one set to its default.
function [value, is_set] = pexu_environment(name)
    value = "";
    is_set = %t;
    try
        value = getenv(name);
    catch
        is_set = %f;
    end
endfunction
