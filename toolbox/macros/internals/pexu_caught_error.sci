// The error just caught, in one line, and cleared, so that no later catch
// reads it again. An error raised without a message (Scilab 2024.1's
// strsplit raises one for a pattern its regular expressions refuse, after
// printing why) is named by where it was raised.
function text = pexu_caught_error()
    [message, number, line, where] = lasterror(%t);
    text = strcat(stripblanks(message), " ");
    if text == "" then
        text = msprintf("error %d without a message at line %d of %s", number, line, where);
    end
endfunction
