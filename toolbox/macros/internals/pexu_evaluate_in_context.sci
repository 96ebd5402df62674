// Evaluates `expression` with the variables of %scicos_context defined, as
// Scicos evaluates a dialog field. failure is "" or the evaluation's error.
function [value, failure] = pexu_evaluate_in_context(%expression)
    // Local names start with % so that no context variable hides them.
    execstr(pexu_context_code());
    %failure = "";
    %value = [];
    if execstr("%value = " + %expression + ";", "errcatch") <> 0 then
        %failure = pexu_caught_error();
        %value = [];
    end
    value = %value;
    failure = %failure;
endfunction
