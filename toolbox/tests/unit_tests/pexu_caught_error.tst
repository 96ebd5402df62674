// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// A failure the toolbox reports names its own cause: the error caught is
// given by its message, or by where it was raised when it has none, and is
// then cleared, so that no later catch reads one caught before it (such as
// getenv's for an unset variable, which pexu_environment catches).

// The toolbox's internal functions, which this test calls.
[names, macros_path] = libraryinfo("pexulib");
pexu_internalslib = lib(macros_path + "/internals");

function raise(message)
    error(message);
endfunction

[value, is_set] = pexu_environment("PEXU_NEVER_SET");
assert_checkfalse(is_set);
assert_checkequal(lasterror(%f), []);

// raised with | what the cause reported holds
cases = [
    "the real" + ascii(10) + "  cause ", "the real cause", "the real cause"
    "", "without a message at line", " of raise"];
for k = 1:size(cases, 1)
    try
        raise(cases(k, 1));
        cause = "no error";
    catch
        cause = pexu_caught_error();
    end
    for fragment = cases(k, 2:3)
        if strindex(cause, fragment) == [] then
            error(msprintf("case %d: ""%s"" lacks ""%s""", k, cause, fragment));
        end
    end
    assert_checkequal(lasterror(%f), []);
end
