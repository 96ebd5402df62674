// Value of the environment variable `name` and whether it is set: Scilab's
// getenv cannot tell an unset variable from one set to its default.
function [value, is_set] = pexu_environment(name)
    value = "";
    is_set = %t;
    try
        value = getenv(name);
    catch
        // getenv's error only says "unset": clear it, so that no later
        // catch reports it as its own.
        is_set = %f;
        lasterror(%t);
    end
endfunction
