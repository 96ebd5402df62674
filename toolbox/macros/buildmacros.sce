// Compiles the toolbox's documented macros into pexulib and its internal
// ones (macros/internals) into pexu_internalslib, after writing
// internals/pexu_setting_ranges.sci from libpexu's table of the link settings' ranges
// (src/pexu_setting_ranges.h): the dialogs then accept exactly what the
// blocks and the pexu tool accept, with the table kept in one place.

// The table's header: the file PEXU_SETTING_RANGES_HEADER names (a toolbox
// built outside the source tree, as CMake's copy is), else src/ of the
// source tree that holds this toolbox.
function header = setting_ranges_header(macros_path)
    header = getenv("PEXU_SETTING_RANGES_HEADER", "");
    if header == "" then
        header = fullpath(macros_path + "/../../src/pexu_setting_ranges.h");
    end
endfunction

function write_setting_ranges(macros_path)
    header = setting_ranges_header(macros_path);
    output = macros_path + "internals/pexu_setting_ranges.sci";
    if ~isfile(header) then
        // A copy of a built toolbox keeps the table it was built with.
        if isfile(output) then
            return
        end
        error(msprintf("buildmacros: %s not found: build the toolbox in its source tree, " + ..
                       "or set PEXU_SETTING_RANGES_HEADER to that file\n", header));
    end
    // Rows {k<Name>Setting, lowest, highest, fallback}, one per link setting.
    [s, e, m, rows] = regexp(strcat(mgetl(header), " "), ..
                             "/\{k([A-Z][a-z]*)Setting, (-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\}/");
    if size(rows, 1) <> 4 then
        error(msprintf("buildmacros: %s: %d rows {k<Name>Setting, lowest, highest, fallback} found, 4 expected\n", ..
                       header, size(rows, 1)));
    end
    fields = ["""" + convstr(rows(:, 1)) + """, [" + rows(:, 2) + ", " + rows(:, 3) + "]"
              """fallback"", [" + strcat(rows(:, 4), "; ") + "]"];
    mputl(["// Written by macros/buildmacros.sce from libpexu''s src/pexu_setting_ranges.h"
           "// when the toolbox is built: change the header, not this file."
           "//"
           "// The values each link setting accepts, [lowest, highest], as the blocks"
           "// and the pexu tool accept them from a settings file; fallback: the"
           "// default link [port; cs; speedfactor; pausefactor] of a new block."
           "function ranges = pexu_setting_ranges()"
           "    ranges = struct(" + strcat(fields, ", ") + ");"
           "endfunction"], output);
endfunction

function buildmacros()
    macros_path = get_absolute_file_path("buildmacros.sce");
    write_setting_ranges(macros_path);
    tbx_build_macros(TOOLBOX_NAME, macros_path);
    tbx_build_macros(TOOLBOX_NAME + "_internals", macros_path + "internals");
endfunction

buildmacros();
clear buildmacros write_setting_ranges setting_ranges_header;
