// The dialog of a pexu block's set job: [ok, values, exprs] as
// scicos_getvalue gives them, the field values in a list. With `quick`
// (Scicos evaluating the diagram before a run, where the dialog is
// answered from exprs anyway) the fields are evaluated here first, in one
// pass: Scicos's setvalue costs more than a millisecond per block and runs
// for every block at every run. Any field that does not evaluate to what
// its type asks goes through scicos_getvalue, for Scicos's own message.
function [ok, values, exprs] = pexu_dialog(title, labels, types, exprs, quick)
    if quick then
        [ok, values] = pexu_quick_values(types, exprs);
        if ok then
            return
        end
    end
    count = size(labels, "*");
    names = "%answer" + string(1:count);
    execstr("[ok, " + strcat(names, ", ") + ", exprs] = scicos_getvalue(title, labels, types, exprs);");
    values = list();
    for k = 1:count
        values(k) = evstr(names(k));
    end
endfunction

// Each answer of exprs evaluated as scicos_getvalue evaluates it ("str"
// fields as they are, "vec" fields as a vector of that many numbers, or
// any number for -1), with the variables of the diagram's context.
function [done, values] = pexu_quick_values(%types, %exprs)
    // Local names start with % so that no context variable hides them.
    execstr(pexu_context_code());
    done = %f;
    values = list();
    for %k = 1:size(%exprs, "*")
        select %types(2 * %k - 1)
        case "str" then
            values(%k) = %exprs(%k);
        case "vec" then
            if execstr("%value = [" + %exprs(%k) + "];", "errcatch") <> 0 then
                return
            end
            %count = %types(2 * %k);
            if and(type(%value) <> [1 8]) | (%count >= 0 & size(%value, "*") <> %count) then
                return
            end
            values(%k) = %value;
        else
            return
        end
    end
    done = %t;
endfunction
