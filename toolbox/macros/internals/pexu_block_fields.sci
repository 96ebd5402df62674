// Names of the dialog fields of a pexu block, in the dialog's order (the
// order of graphics.exprs), as pexu_block and pexu_set_block take them.
function names = pexu_block_fields(gui)
    link = ["port"; "cs"; "speedfactor"; "pausefactor"; "instance"; "device"];
    select gui
    case "PEXU_DEV" then
        names = [link; "dtn"; "settings"; "defaults"];
    case "PEXU_EP" then
        names = [link; "endpoint"; "direction"];
    case "PEXU_RT" then
        names = ["period"; "offset"; "scale"; "margin"; "policy"; "priority"];
    else
        error(msprintf("pexu_block_fields: ''%s'' is not a pexu block: PEXU_DEV, PEXU_EP or PEXU_RT expected.\n", ..
                       string(gui)));
    end
endfunction
