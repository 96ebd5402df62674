// A pexu block built by script: blk = pexu_block(gui, name, value, ...)
// defines the block `gui` ("PEXU_DEV", "PEXU_EP" or "PEXU_RT") and sets the named
// dialog fields, as pexu_set_block does, so that its parameters, ports,
// label and icon are those of the values given.
function blk = pexu_block(gui, varargin)
    // The internal functions, loaded for this call alone so that pexu_<Tab>
    // offers only the documented ones (as Scilab's atoms keeps its internals).
    [pexu_names, pexu_macros] = libraryinfo("pexulib");
    pexu_internalslib = lib(pexu_macros + "/internals");
    pexu_block_fields(gui);
    execstr("blk = " + gui + "(""define"");");
    blk = pexu_set_block(blk, varargin(:));
endfunction
