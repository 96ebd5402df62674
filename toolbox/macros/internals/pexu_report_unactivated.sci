// Reports an endpoint block that cannot work as drawn: its event input has
// no link, so Scicos never activates it and it never exchanges a value.
// The set job calls it only while Scicos evaluates the diagram before a
// run (do_eval, which scicos_simulate and Xcos's Start both call): a block
// built by script, or one whose dialog is opened before it is wired, is not
// reported. The report is the message in the console and, in Xcos, the
// block highlighted with it (warnBlockByUID), the way Scicos reports a
// block it evaluates; the run goes on. model and graphics: the block's
// (each read of a block's field builds a copy of it).
function pexu_report_unactivated(model, graphics)
    pein = graphics.pein;
    if size(model.evtin, "*") <> 1 | size(pein, "*") <> 1 then
        return
    end
    if pein <> 0 then
        return
    end
    ipar = model.ipar;
    text = msprintf("PEXU_EP block Device %d, EP %d is never activated: its event input is not connected.", ..
                    ipar(6), ipar(7));
    advice = "Connect a clock (or another event output) to its event input.";
    // The console has it in every mode: a diagram run by script has no
    // window to highlight the block in.
    mprintf("%s\n%s\n", text, advice);
    uid = model.uid;
    if getscilabmode() == "STD" & length(uid) >= 1 then
        // Inside a superblock, do_eval keeps the path of superblocks in full_uids.
        if isdef("full_uids") then
            uid = [full_uids uid];
        end
        warnBlockByUID(uid, "<html><body><em>" + text + "</em><br/>" + advice + "</body></html>");
    end
endfunction
