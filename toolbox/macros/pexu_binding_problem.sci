// Why no port library can be bound now, in one line naming the library and
// the loader's (or the library's own) reason; "" when a device block would
// bind one. The lines it reads are pexu_check()'s.
function line = pexu_binding_problem()
    [binds, lines] = pexu_binding_report();
    line = "";
    if binds then
        return
    end
    chosen = pexu_report_field(lines, "port library: ");
    candidates = lines(grep(lines, "/^  candidate [0-9]+: /", "r"));
    candidates = strsubst(candidates, "/^  candidate [0-9]+: /", "", "r");
    reasons = candidates;
    if grep(lines, "result: no binding: no candidate loads") == [] & candidates <> [] then
        // The last candidate loaded but cannot serve: its port functions and
        // driver, and the first problem its own diagnosis names.
        reasons = candidates($);
        last = grep(lines, "/^  candidate [0-9]+: /", "r")($);
        details = lines(last + 1:$);
        checks = details(grep(details, "/^    [^ ]/", "r"));
        checks(grep(checks, "its own diagnosis")) = [];
        reasons = [reasons; stripblanks(checks)];
        diagnosis = details(grep(details, "/^      /", "r"));
        problems = diagnosis(grep(diagnosis, "problem:"));
        if problems <> [] then
            reasons = [reasons; stripblanks(problems(1))];
        elseif diagnosis <> [] then
            reasons = [reasons; stripblanks(diagnosis(1))];
        end
    end
    if reasons == [] then
        reasons = pexu_report_field(lines, "result: ");
    end
    reasons = strsubst(reasons, "/\.$/", "", "r");
    line = msprintf("pexu: no port library can be bound: %s; %s (pexu_check() tells more)", ..
                    chosen, strcat(reasons, "; "));
endfunction

// The rest of the first report line that starts with `prefix`, "" if none.
function value = pexu_report_field(lines, prefix)
    value = "";
    hits = find(part(lines, 1:length(prefix)) == prefix);
    if hits <> [] then
        value = part(lines(hits(1)), length(prefix) + 1:$);
    end
endfunction
