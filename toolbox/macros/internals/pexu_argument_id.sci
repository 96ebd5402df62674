// The commands library's number (pexu_commands.h, PEXU_CMD_...) of an
// option or argument name; -1 for a name it does not check itself (rate,
// duration, write).
function id = pexu_argument_id(name)
    known = ["port", "cs", "speedfactor", "pausefactor", "instance", "device", "endpoint", "value", ..
             "address", "config_value", "transactions", "max_speedfactor", "max_pausefactor", "seed", "count"];
    id = find(known == name) - 1;
    if id == [] then
        id = -1;
    end
endfunction
