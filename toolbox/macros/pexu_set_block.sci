// blk = pexu_set_block(blk, name, value, ...): sets dialog fields of a
// pexu block by name (see pexu_block_fields) and runs the block's set job
// with its dialog answered from them, as Scicos does for a diagram: ipar,
// ports, label and icon follow the new values. A value is a number or a
// vector (written as Scilab would) or a string holding an expression as the
// dialog takes it ("0x378", "PORT"). The name "context" gives the diagram
// context (lines of Scilab, such as scs_m.props.context, or a struct) in
// which expressions are evaluated. A value the block refuses is an error
// carrying the block's message; fields not named keep their values.
function blk = pexu_set_block(blk, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    if typeof(blk) <> "Block" then
        error("pexu_set_block: argument #1: a PEXU_DEV, PEXU_EP or PEXU_RT block expected.");
    end
    fields = pexu_block_fields(blk.gui);
    if modulo(size(varargin), 2) <> 0 then
        error("pexu_set_block: fields come in pairs of a name and a value.");
    end
    exprs = blk.graphics.exprs;
    context = struct();
    for k = 1:2:size(varargin)
        name = varargin(k);
        value = varargin(k + 1);
        if type(name) <> 10 | size(name, "*") <> 1 then
            error(msprintf("pexu_set_block: argument #%d: a field name expected.", k + 1));
        end
        if name == "context" then
            context = pexu_context_struct(value);
            continue
        end
        index = find(fields == name);
        if index == [] then
            error(msprintf("pexu_set_block: %s has no field ''%s''; its fields: %s.", ..
                           blk.gui, name, strcat(fields, ", ")));
        end
        if type(value) == 10 then
            exprs(index) = strcat(value, " ");
        else
            exprs(index) = sci2exp(value);
        end
    end
    blk.graphics.exprs = exprs;
    blk = pexu_run_set_job(blk, context);
endfunction

// The context as Scicos hands it to a set job.
function context = pexu_context_struct(value)
    if typeof(value) == "st" then
        context = value;
        return
    end
    if type(value) <> 10 then
        error("pexu_set_block: the context is lines of Scilab or a struct.");
    end
    // script2var only prints a failing line of the context: run it first.
    failure = pexu_context_failure(value);
    if failure <> "" then
        error("pexu_set_block: the context cannot be evaluated: " + failure);
    end
    [context, ierr] = script2var(value, struct());
endfunction

// Runs the context's lines in a scope of their own: "" or their error.
function failure = pexu_context_failure(%lines)
    failure = "";
    if execstr(%lines, "errcatch") <> 0 then
        failure = pexu_caught_error();
    end
endfunction

// The set job of blk with its dialog answered from exprs (Scicos's
// setvalue); a field the dialog or the block refuses becomes an error.
function blk = pexu_run_set_job(blk, %scicos_context)
    %scicos_prob = %f;
    needcompile = 0;
    gui = blk.gui;
    scicos_getvalue = pexu_setvalue_or_error;
    protection = funcprot();
    funcprot(0);
    function message(text)
        error(msprintf("%s: %s", gui, strcat(text, " ")));
    endfunction
    funcprot(protection);
    execstr("blk = " + gui + "(""set"", blk);");
endfunction

// setvalue, which answers a dialog from its initial values; where setvalue
// only displays why it refuses a field (it cannot be evaluated, or has the
// wrong size), an error that names the field.
function varargout = pexu_setvalue_or_error(title, labels, types, answers)
    n = argn(1);
    names = "%v" + string(1:n);
    execstr("[" + strcat(names, ",") + "] = setvalue(title, labels, types, answers);");
    if ~%v1 then
        error(msprintf("%s: %s", gui, pexu_refused_field(labels, types, answers)));
    end
    for k = 1:n
        execstr("varargout(k) = " + names(k) + ";");
    end
endfunction

// Why setvalue refuses one of the answers, in a line naming the field.
function why = pexu_refused_field(labels, types, answers)
    [values, failures, errors] = context_evstr(answers, %scicos_context, types);
    for k = 1:size(answers, "*")
        if failures(k) <> 0 then
            why = msprintf("''%s'': %s cannot be evaluated: %s", labels(k), answers(k), ..
                           strcat(stripblanks(errors(min(k, size(errors, "*")))), " "));
            return
        end
        expected = types(2 * k);
        if types(2 * k - 1) <> "str" & expected >= 0 & size(values(k), "*") <> expected then
            why = msprintf("''%s'': %s holds %d value(s), %d expected", labels(k), answers(k), ..
                           size(values(k), "*"), expected);
            return
        end
    end
    why = "the dialog refused its answers " + strcat(answers, "; ");
endfunction
