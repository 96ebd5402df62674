// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// The set jobs of PEXU_DEV and PEXU_EP, driven through a scripted dialog:
// a valid answer becomes the block's ipar and ports; a refused answer gets
// a message that names the field, and the dialog asks again.

// The toolbox's loader has loaded the Scicos libraries. The labels are
// compared with the toolbox's internal pexu_label_style.
[names, macros_path] = libraryinfo("pexulib");
pexu_internalslib = lib(macros_path + "/internals");
%scicos_context = struct();
%scicos_prob = %f;

// The dialog answers with the next exprs of the global list pexu_answers,
// as the user would type them, and cancels once they run out.
funcprot(0);
function varargout = scicos_getvalue(title, labels, types, ini)
    global pexu_answers pexu_asked
    pexu_asked = pexu_asked + 1;
    n = argn(1);
    if pexu_asked > length(pexu_answers) then
        varargout(1) = %f;
        for k = 2:n
            varargout(k) = [];
        end
        return
    end
    names = "v" + string(1:n);
    execstr("[" + strcat(names, ",") + "] = setvalue(title, labels, types, pexu_answers(pexu_asked));");
    for k = 1:n
        execstr("varargout(k) = " + names(k) + ";");
    end
endfunction

function message(text)
    global pexu_messages
    pexu_messages($ + 1) = strcat(text, " ");
endfunction
funcprot(1);

// Runs the set job of a freshly defined block against the scripted answers.
function [blk, messages, asked] = answer_dialog(gui, answers)
    execstr("blk = " + gui + "(""define"");");
    [blk, messages, asked] = answer_dialog_on(blk, answers);
endfunction

// Runs the set job of blk against the scripted answers.
function [blk, messages, asked] = answer_dialog_on(blk, answers)
    global pexu_answers pexu_asked pexu_messages
    pexu_answers = answers;
    pexu_asked = 0;
    pexu_messages = list();
    execstr("blk = " + blk.gui + "(""set"", blk);");
    messages = pexu_messages;
    asked = pexu_asked;
endfunction

function exprs = with_entry(exprs, index, value)
    exprs(index) = value;
endfunction

dev = PEXU_DEV("define");
ep = PEXU_EP("define");
dev_exprs = dev.graphics.exprs;
ep_exprs = ep.graphics.exprs;

// Defaults: port 888 (0x378), chip select 1, settings and endpoint defaults
// untouched, and ipar as the device block reads it.
assert_checkequal(dev.model.sim, list("pexu_dev_fnc", 4));
assert_checkequal(ep.model.sim, list("pexu_ep_fnc", 4));
assert_checkequal(size(dev.model.ipar, "*"), 28);
assert_checkequal(dev.model.ipar(1:2), [888; 1]);
assert_checkequal(dev.model.ipar(8:28), -ones(21, 1));
assert_checkequal(size(ep.model.ipar, "*"), 8);
assert_checkequal(ep.model.ipar(1:2), [888; 1]);
// The device block has no regular ports and no event input.
assert_checkequal([dev.model.in; dev.model.out; dev.model.evtin], []);

// A valid answer lands in ipar in the documented order.
settings = [16 17 18 19 20 21 22 255];
defaults = [0 1 2 3 4 5 6 7 8 9 10 11 65535];
answer = ["632"; "2"; "3"; "4"; "-7"; "5"; "9"; sci2exp(settings); sci2exp(defaults)];
[blk, messages, asked] = answer_dialog("PEXU_DEV", list(answer));
assert_checkequal(length(messages), 0);
assert_checkequal(blk.model.ipar, [632; 2; 3; 4; -7; 5; 9; settings'; defaults']);
assert_checkequal(blk.graphics.exprs, answer);

answer = ["632"; "3"; "0"; "0"; "4"; "15"; "14"; "0"];
[blk, messages] = answer_dialog("PEXU_EP", list(answer));
assert_checkequal(length(messages), 0);
assert_checkequal(blk.model.ipar, [632; 3; 0; 0; 4; 15; 14; 0]);

// The largest timing factors libpexu takes from a settings file.
answer = ["65535"; "1"; "100000"; "100000"; "1"; "1"; "2"; "1"];
[blk, messages] = answer_dialog("PEXU_EP", list(answer));
assert_checkequal(length(messages), 0);
assert_checkequal(blk.model.ipar(1:4), [65535; 1; 100000; 100000]);

// Direction sets the ports: 1 is one input towards the device, 0 one output
// from it; the event input stays.
[blk] = answer_dialog("PEXU_EP", list(with_entry(ep_exprs, 8, "0")));
assert_checkequal(blk.model.in, []);
assert_checkequal(blk.model.out, 1);
assert_checkequal(blk.model.evtin, 1);
[blk] = answer_dialog("PEXU_EP", list(with_entry(ep_exprs, 8, "1")));
assert_checkequal(blk.model.in, 1);
assert_checkequal(blk.model.out, []);
assert_checkequal(blk.model.evtin, 1);

// The Port field takes a number, a hexadecimal literal or any expression,
// evaluated with the diagram's context; exprs keeps the text as typed and
// the label shows the port in decimal. Entry, context, port.
ports = list( ..
    list("888", struct(), 888), ..
    list("0x378", struct(), 888), ..
    list(" 0X3bc ", struct(), 956), ..
    list("hex2dec(""378"")", struct(), 888), ..
    list("PORT", struct("PORT", 632), 632), ..
    list("PORT + 0x10", struct("PORT", 632), 648), ..
    list("BASE(2)", struct("BASE", [888 632]), 632));
for k = 1:length(ports)
    [entry, %scicos_context, port] = ports(k)(:);
    for gui = ["PEXU_DEV", "PEXU_EP"]
        if gui == "PEXU_DEV" then
            good = dev_exprs;
        else
            good = ep_exprs;
        end
        [blk, messages] = answer_dialog(gui, list(with_entry(good, 1, entry)));
        case_name = gui + " Port = " + entry;
        if length(messages) <> 0 then
            error(case_name + ": refused: " + messages(1));
        end
        assert_checkequal(blk.model.ipar(1), port);
        assert_checkequal(blk.graphics.exprs(1), entry);
        assert_checktrue(strindex(blk.graphics.style, msprintf("<br>Port %d, CS1", port)) <> []);
    end
end
%scicos_context = struct();

// Labels: the icon of the block's kind and direction, and its settings,
// the link as the console lines give it.
[blk] = answer_dialog("PEXU_DEV", list(["0x278"; "2"; "10"; "50"; "1"; "5"; "9"; ..
                                        sci2exp(-ones(1, 8)); sci2exp(-ones(1, 13))]));
assert_checkequal(blk.graphics.style, "PEXU_DEV;" + pexu_label_style("Device 5, DTN 9<br>Port 632, CS2"));
[blk] = answer_dialog("PEXU_EP", list(["632"; "3"; "0"; "0"; "4"; "15"; "14"; "0"]));
assert_checkequal(blk.graphics.style, ..
                  "PEXU_EP_read;" + pexu_label_style("Device 15, EP 14<br>device → output<br>Port 632, CS3"));
[blk] = answer_dialog("PEXU_EP", list(with_entry(ep_exprs, 6, "7")));
assert_checkequal(blk.graphics.style, ..
                  "PEXU_EP;" + pexu_label_style("Device 7, EP 2<br>input → device<br>Port 888, CS1"));
assert_checkequal(dev.graphics.style, "PEXU_DEV;" + pexu_label_style("Device 1, DTN 0<br>Port 888, CS1"));

// The set job leaves set_io out when the ports already fit: what it keeps
// is what set_io would make of them, in both directions.
for direction = ["1", "0"]
    [blk] = answer_dialog("PEXU_EP", list(with_entry(ep_exprs, 8, direction)));
    [blk] = answer_dialog_on(blk, list(with_entry(ep_exprs, 8, direction)));
    scalar = list([1 1], 1);
    if direction == "1" then
        [model, graphics] = set_io(blk.model, blk.graphics, scalar, list(), 1, []);
    else
        [model, graphics] = set_io(blk.model, blk.graphics, list(), scalar, 1, []);
    end
    assert_checktrue(isequal(model, blk.model));
    assert_checktrue(isequal(graphics, blk.graphics));
end

// Refused answers: block, field index, bad entry, what the message must say.
refused = list( ..
    list("PEXU_DEV", 1, "0x10000", ["''Port''", "65536"]), ..
    list("PEXU_DEV", 1, "PORT", ["''Port''", "PORT cannot be evaluated", "Undefined variable"]), ..
    list("PEXU_DEV", 1, "0x37G", ["''Port''", "0x37G cannot be evaluated"]), ..
    list("PEXU_DEV", 1, """888""", ["''Port''", "not a number"]), ..
    list("PEXU_DEV", 1, "[888 632]", ["''Port''", "2 value(s)"]), ..
    list("PEXU_DEV", 1, "%i", ["''Port''", "complex"]), ..
    list("PEXU_DEV", 1, "", ["''Port''", "empty"]), ..
    list("PEXU_EP", 1, "-0x1", ["''Port''", "-1", "from 0 to 65535"]), ..
    list("PEXU_DEV", 2, "7", ["''Chip select''", "7", "from 1 to 3"]), ..
    list("PEXU_DEV", 2, "0", ["''Chip select''", "0"]), ..
    list("PEXU_DEV", 1, "65536", ["''Port''", "65536"]), ..
    list("PEXU_DEV", 1, "888.5", ["''Port''", "888.5"]), ..
    list("PEXU_DEV", 3, "-1", ["''Speed factor''"]), ..
    list("PEXU_DEV", 3, "100001", ["''Speed factor''", "100001", "from 0 to 100000"]), ..
    list("PEXU_DEV", 4, "%nan", ["''Pause factor''"]), ..
    list("PEXU_EP", 4, "100001", ["''Pause factor''", "100001", "from 0 to 100000"]), ..
    list("PEXU_DEV", 5, "1.5", ["''Instance number''"]), ..
    list("PEXU_DEV", 6, "16", ["''Device''", "from 0 to 15"]), ..
    list("PEXU_DEV", 7, "256", ["''DTN''", "256"]), ..
    list("PEXU_DEV", 8, "[1 2 3 4 5]", ["''Settings''", "5 value(s)", "8 integers"]), ..
    list("PEXU_DEV", 8, sci2exp(-ones(1, 9)), ["''Settings''", "9 value(s)"]), ..
    list("PEXU_DEV", 8, "[-1 -1 -1 300 -1 -1 -1 -1]", ["''Settings''", "300 (entry 4)"]), ..
    list("PEXU_DEV", 9, sci2exp(-ones(1, 12)), ["''Endpoint defaults''", "12 value(s)", "13 integers"]), ..
    list("PEXU_DEV", 9, sci2exp([-2, -ones(1, 12)]), ["''Endpoint defaults''", "-2 (entry 1)"]), ..
    list("PEXU_EP", 2, "7", ["''Chip select''", "7"]), ..
    list("PEXU_EP", 6, "-1", ["''Device''"]), ..
    list("PEXU_EP", 7, "16", ["''Endpoint''", "16"]), ..
    list("PEXU_EP", 8, "2", ["''Direction''", "from 0 to 1"]));
for k = 1:length(refused)
    [gui, index, entry, expected] = refused(k)(:);
    if gui == "PEXU_DEV" then
        good = dev_exprs;
    else
        good = ep_exprs;
    end
    bad = with_entry(good, index, entry);
    // Refused first, then a valid answer: one message, asked twice, and the
    // block takes the second answer.
    [blk, messages, asked] = answer_dialog(gui, list(bad, good));
    case_name = gui + " entry " + string(index) + " = " + entry;
    if length(messages) <> 1 | asked <> 2 then
        error(case_name + ": expected one message and a second question, got " + ..
              string(length(messages)) + " message(s), " + string(asked) + " question(s)");
    end
    for fragment = expected
        if strindex(messages(1), fragment) == [] then
            error(case_name + ": message """ + messages(1) + """ lacks """ + fragment + """");
        end
    end
    assert_checkequal(blk.graphics.exprs, good);
    // Refused, then cancelled: the block keeps what it had.
    [blk, messages, asked] = answer_dialog(gui, list(bad));
    assert_checkequal(blk.graphics.exprs, good);
    assert_checkequal(asked, 2);
end

// In a batch run Scicos answers the dialog from exprs: a refused entry is
// reported with the same message and the block keeps its previous
// parameters.
[names, macros_path] = libraryinfo("pexulib");
exec(macros_path + "/../tests/pexu_host.sci", -1);
folder = pexu_case_folder("batch_refusal");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "scs_m = scicos_diagram();"
    "scs_m.props.tf = 1;"
    "dev = PEXU_DEV(""define"");"
    "dev.graphics.exprs(2) = ""7"";"
    "scs_m.objs(1) = dev;"
    "dev = pexu_block(""PEXU_DEV"", ""device"", 2);"
    "dev.graphics.exprs(2) = ""NOPE"";"
    "scs_m.objs(2) = dev;"
    "scicos_simulate(scs_m, list(), ""nw"");"]);
assert_checkequal(status, 0);
assert_checktrue(grep(output, "Wrong value for ''Chip select'' parameter: 7.") <> []);
// A field that does not evaluate gets Scicos's own message.
assert_checktrue(grep(output, "getting NOPE") <> []);
assert_checkequal(pexu_lines_with_prefix(pexu_console_lines(output), "PEXU-IO-Init"), ..
                  ["PEXU-IO-Init: Port 888, CS1, Device 1"; "PEXU-IO-Init: Port 888, CS1, Device 2"]);

// Fields that name variables of the diagram's context take their values
// from it in a batch run too.
folder = pexu_case_folder("batch_context");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "scs_m = scicos_diagram();"
    "scs_m.props.tf = 1;"
    "scs_m.props.context = [""PORT = hex2dec(""""278"""");""; ""CS = 2;""];"
    "dev = PEXU_DEV(""define"");"
    "dev.graphics.exprs(1:2) = [""PORT""; ""CS""];"
    "scs_m.objs(1) = dev;"
    "scicos_simulate(scs_m, list(), ""nw"");"]);
assert_checkequal(status, 0);
assert_checkequal(pexu_lines_with_prefix(pexu_console_lines(output), "PEXU-IO-Init"), ..
                  "PEXU-IO-Init: Port 632, CS2, Device 1");

// Before each run Scicos evaluates every set job, which leaves a block as
// it is when its fields still give what it holds: a context changed
// between two runs of one diagram reaches the blocks at the next run (the
// compiled ipar), and changed back it does again. A block whose ipar (and
// label) hold a value its field refuses is refused as before, not left as
// it is.
folder = pexu_case_folder("batch_context_runs");
[status, output] = pexu_run_in_host(folder, [
    "pexu_use_simulated_bus();"
    "function show_ipar(Info, run)"
    "    cpr = Info(2);"
    "    for k = 1:length(cpr.sim.funs)"
    "        if or(cpr.sim.funs(k) == [""pexu_dev_fnc"", ""pexu_ep_fnc""]) then"
    "            ipar = cpr.sim.ipar(cpr.sim.ipptr(k):cpr.sim.ipptr(k + 1) - 1);"
    "            mprintf(""run %d %s %s\n"", run, cpr.sim.funs(k), sci2exp(ipar(1:7)''));"
    "        end"
    "    end"
    "endfunction"
    "first = [""PORT = 888;""; ""SPEED = 10;""; ""EP = 4;""; ""INSTANCE = 21;""];"
    "second = [""PORT = 888;""; ""SPEED = 3;""; ""EP = 5;""; ""INSTANCE = 22;""];"
    "fields = list(""speedfactor"", ""SPEED"", ""instance"", ""INSTANCE"", ""context"", first);"
    "scs_m = pexu_clocked_diagram(""context runs"", 0.1, 2, 0);"
    "scs_m = pexu_place(scs_m, pexu_block(""PEXU_DEV"", fields(:), ""port"", ""0x378""));"
    "[scs_m, reader] = pexu_place(scs_m, pexu_block(""PEXU_EP"", fields(:), ""port"", ""PORT"", ""endpoint"", ""EP"", ""direction"", 0));"
    "[scs_m, clock] = pexu_place(scs_m, pexu_clock_block(0.1));"
    "scs_m = pexu_event_link(scs_m, [clock, 1], [reader, 1]);"
    "contexts = list(first, second, first);"
    "for run = 1:3"
    "    scs_m.props.context = contexts(run);"
    "    show_ipar(scicos_simulate(scs_m, list(), ""nw""), run);"
    "end"
    "blocks = list(pexu_block(""PEXU_DEV""), pexu_block(""PEXU_EP"", ""direction"", 0));"
    "for k = 1:2"
    "    blk = blocks(k);"
    "    blk.graphics.exprs(6) = ""16"";"
    "    blk.model.ipar(6) = 16;"
    "    blk.graphics.style = strsubst(blk.graphics.style, ""Device 1,"", ""Device 16,"");"
    "    scs_m = pexu_clocked_diagram(""held refusal"", 0.1, 2, 0);"
    "    scs_m.objs(1) = blk;"
    "    scicos_simulate(scs_m, list(), ""nw"");"
    "end"]);
assert_checkequal(status, 0);
first_ipar = ["[888,1,10,50,21,1,0]"; "[888,1,10,50,21,1,4]"];
second_ipar = ["[888,1,3,50,22,1,0]"; "[888,1,3,50,22,1,5]"];
runs = [];
for run = 1:3
    runs = [runs; "run " + string(run) + " " + ["pexu_dev_fnc "; "pexu_ep_fnc "]];
end
assert_checkequal(pexu_lines_with_prefix(output, "run "), runs + [first_ipar; second_ipar; first_ipar]);
assert_checkequal(size(grep(output, "Wrong value for ''Device'' parameter: 16."), "*"), 2);
