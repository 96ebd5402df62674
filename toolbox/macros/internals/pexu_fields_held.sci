// Whether a pexu block already holds what its set job would make of its
// fields when Scicos runs the job before a run (no dialog: the fields as
// typed, evaluated with the diagram's context): each field evaluates to
// counts(k) real numbers (the Port field, the first, as pexu_port_value
// evaluates it, the others as the dialog does), each within its field's
// row [lowest highest] of bounds, and their column equals ipar. The set
// job then leaves the block as it is; anything else (a changed context, a
// field that does not evaluate) goes through the job in full, which
// writes the new values or says what is wrong.
function held = pexu_fields_held(exprs, ipar, counts, bounds)
    held = %f;
    n = size(counts, "*");
    if size(exprs, "*") <> n then
        return
    end
    // All fields in one evaluation, each in brackets of its own: a field
    // that reaches out of them gives a syntax error or another number of
    // values, and the set job then evaluates each on its own.
    [got, failure] = pexu_evaluate_in_context("{(" + pexu_decimal_literals(exprs(1)) + "), [" + ..
                                              strcat(exprs(2:$), "], [") + "]}");
    if failure <> "" | or(size(got) <> [1, n]) then
        return
    end
    values = [];
    for k = 1:n
        value = got{k};
        if type(value) <> 1 | size(value, "*") <> counts(k) then
            return
        end
        values = [values; value(:)];
    end
    // The field of each value, for its bounds.
    starts = zeros(values);
    starts(cumsum([1; counts(1:$ - 1)])) = 1;
    field = cumsum(starts);
    held = isreal(values) & ..
           and(values >= bounds(field, 1) & values <= bounds(field, 2) & values == round(values)) & ..
           isequal(values, ipar);
endfunction
