// What libpexu answers when asked which port library a device block would
// bind now (PEXU_BindingReport, the text PEXU_DescribeBinding gives):
// binds is %t when the binding would succeed; lines is its report, one
// line per entry ("port library: ...", "  candidate N: ...", "result: ...",
// "bound now: ..."), through libpexucall (pexu_call_library).
function [binds, lines] = pexu_binding_report()
    pexu_call_library("pexu_binding_report");
    entry = "pexu_binding_report_by_reference";
    // Room for the usual report; the answer says how much a longer one
    // takes (a port library's own diagnosis can add many lines).
    buffer_size = 4096;
    [text, answer, needed] = call(entry, buffer_size, 2, "i", "out", [1, buffer_size], 1, "c", ..
                                  [1, 1], 3, "i", [1, 1], 4, "i");
    if needed > buffer_size then
        buffer_size = needed;
        [text, answer, needed] = call(entry, buffer_size, 2, "i", "out", [1, buffer_size], 1, "c", ..
                                      [1, 1], 3, "i", [1, 1], 4, "i");
    end
    binds = answer == 1;
    lines = strsplit(text, "/\n/");
    if lines($) == "" then
        lines($) = [];
    end
endfunction
