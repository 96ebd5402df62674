// "#3" for an argument given by position, "'cs'" for one given by name, as
// Scilab's own messages name them.
function where = pexu_argument_label(position)
    if type(position) == 10 then
        where = "''" + position + "''";
    else
        where = msprintf("#%d", position);
    end
endfunction
