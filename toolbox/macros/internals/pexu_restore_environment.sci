// Sets the environment variable `name` to `value`, or removes it when
// is_set is %f, so that getenv(name) answers as it did when
// pexu_environment(name) read them. Scilab has no unsetenv: on Linux the C
// library's is called; elsewhere the variable is set to "", which libpexu
// reads as unset.
function pexu_restore_environment(name, value, is_set)
    if is_set | getos() <> "Linux" then
        setenv(name, value);
        return
    end
    if ~c_link("unsetenv") then
        global pexu_libc_link_id;
        verbosity = ilib_verbose();
        ilib_verbose(0);
        pexu_libc_link_id = link("libc.so.6", "unsetenv", "c");
        ilib_verbose(verbosity);
    end
    // call() with no output variable crashes Scilab 6.1.1.
    status = call("unsetenv", name, 1, "c", "out", [1, 1], 2, "i");
endfunction
