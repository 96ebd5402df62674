// A pexu block built by script: blk = pexu_block(gui, name, value, ...)
// defines the block `gui` ("PEXU_DEV", "PEXU_EP" or "PEXU_RT") and sets the named
// dialog fields, as pexu_set_block does, so that its parameters, ports,
// label and icon are those of the values given.
function blk = pexu_block(gui, varargin)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    pexu_block_fields(gui);
    execstr("blk = " + gui + "(""define"");");
    blk = pexu_set_block(blk, varargin(:));
endfunction
