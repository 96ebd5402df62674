// What libpexu answers when asked which port library a device block would
// bind now (PEXU_DescribeBinding): binds is %t when the binding would
// succeed; lines is its report, one line per entry ("port library: ...",
// "  candidate N: ...", "result: ...", "bound now: ..."), through
// libpexucall (pexu_call_library).
function [binds, lines] = pexu_binding_report()
    pexu_call_library("pexu_binding_report");
    entry = "pexu_describe_binding_by_reference";
    // A report is a few hundred bytes; a port library's own diagnosis adds
    // a few lines more.
    buffer_size = 65536;
    [text, answer] = call(entry, buffer_size, 2, "i", "out", [1, buffer_size], 1, "c", [1, 1], 3, "i");
    binds = answer == 1;
    lines = strsplit(text, "/\n/");
    if lines($) == "" then
        lines($) = [];
    end
endfunction
