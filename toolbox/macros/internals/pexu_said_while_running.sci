// Prints problem (a console function's error, ending in a newline) when a
// simulation runs in the GUI: Scilab's GUI console drops the errors of the
// lines typed while a diagram runs, so a call refused then would say
// nothing. The caller raises it after, as always.
function pexu_said_while_running(problem)
    if problem == "" | getscilabmode() <> "STD" then
        return
    end
    if pexu_running_blocks() > 0 then
        mprintf("%s", problem);
    end
endfunction
