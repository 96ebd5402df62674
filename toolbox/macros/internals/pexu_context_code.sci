// Lines of Scilab that define the variables of the diagram's context
// (%scicos_context, as Scicos sets it for a set job) in the scope that
// runs them with execstr, where a dialog field is then evaluated as
// Scicos evaluates it. "" without a context.
function code = pexu_context_code()
    code = "";
    if isdef("%scicos_context") & typeof(%scicos_context) == "st" then
        names = fieldnames(%scicos_context);
        if names <> [] then
            code = names + " = %scicos_context(""" + names + """);";
        end
    end
endfunction
