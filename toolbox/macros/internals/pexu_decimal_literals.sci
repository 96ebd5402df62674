// text with every hexadecimal literal (0x378, 0X3BC) written in decimal; a
// 0x inside a name or a number (a0x3, 1.0x) is left as it is.
function text = pexu_decimal_literals(text)
    if strindex(text, ["0x", "0X"]) == [] then
        return
    end
    [starts, ends, literals] = regexp(text, "/(?<![\w.])0[xX][0-9a-fA-F]+(?![\w.])/");
    for k = size(starts, "*"):-1:1
        decimal = string(hex2dec(part(literals(k), 3:length(literals(k)))));
        text = part(text, 1:starts(k) - 1) + decimal + part(text, ends(k) + 1:length(text));
    end
endfunction
