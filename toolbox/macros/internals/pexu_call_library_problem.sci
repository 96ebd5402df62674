// pexu_call_library's error as a problem to return.
function problem = pexu_call_library_problem(fname)
    problem = "";
    try
        pexu_call_library(fname);
    catch
        problem = pexu_caught_error() + ascii(10);
    end
endfunction
