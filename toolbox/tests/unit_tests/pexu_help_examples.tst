// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// Every example of the toolbox's help pages runs in the real host on the
// simulated bus, and the console lines an example shows in its comments
// are the ones the blocks print. The variables an example leaves in the
// user's session take no function's name (`clock = ...` would hide
// Scilab's clock() for the rest of the session).

[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
root = pexu_toolbox_root();

pages = findfiles(root + "/help/en_US", "*.xml");
pages(pages == "master_help.xml") = [];
assert_checktrue(size(pages, "*") >= 3);
examples_run = 0;
for page = pages'
    doc = xmlRead(root + "/help/en_US/" + page);
    examples = xmlXPath(doc, "//*[local-name()=''programlisting''][@role=''example'']");
    for k = 1:size(examples, "*")
        code = examples(k).content;
        folder = pexu_case_folder("help_" + strsubst(page, ".xml", "") + "_" + string(k));
        [status, output] = pexu_run_in_host(folder, code);
        if status <> 0 then
            error(msprintf("the example %d of %s fails:\n%s", k, page, strcat(output, ascii(10))));
        end
        // Comment lines of the example that show console lines, as printed.
        shown = [];
        for line = code'
            if part(line, 1:10) == "// PEXU-IO" | part(line, 1:17) == "//" + part(" ", 1:15) then
                shown = [shown; part(line, 4:length(line))];
            end
        end
        if shown <> [] then
            assert_checkequal(pexu_console_lines(output), shown);
        end
        for line = code'
            [from, to, found, assigned] = regexp(line, "/^\s*\[?\s*([A-Za-z_%][A-Za-z0-9_, %]*?)\s*\]?\s*=[^=]/");
            if assigned <> [] then
                for name = stripblanks(strsplit(assigned(1), ","))'
                    if exists(name) then
                        kind = type(evstr(name));
                        if or(kind == [11, 13, 14, 130]) then
                            error(msprintf("the example %d of %s names a variable %s, hiding the function %s()", ..
                                           k, page, name, name));
                        end
                    end
                end
            end
        end
        examples_run = examples_run + 1;
    end
    xmlDelete(doc);
end
assert_checktrue(examples_run >= 3);
