// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
//
// pexu_block and pexu_set_block: a block built by script has the
// parameters, ports, label and icon of the values it was given, as if its
// dialog had been answered with them; a refused value is an error naming
// the field.

// The toolbox's internal functions, which this test calls.
[names, macros_path] = libraryinfo("pexulib");
pexu_internalslib = lib(macros_path + "/internals");

// The arguments of a call as Scilab would write them.
function texts = argument_texts(args)
    texts = [];
    for k = 1:length(args)
        texts = [texts, sci2exp(args(k))];
    end
endfunction

// Built blocks: arguments of pexu_block, expected ipar, icon, label, input
// and output sizes.
built = list( ..
    list(list("PEXU_EP"), [888; 1; 10; 50; 1; 1; 2; 1], "PEXU_EP", ..
         "Device 1, EP 2<br>input → device<br>Port 888, CS1", 1, []), ..
    list(list("PEXU_EP", "device", 4, "endpoint", 5, "direction", 0, "port", "0x3BC"), ..
         [956; 1; 10; 50; 1; 4; 5; 0], "PEXU_EP_read", ..
         "Device 4, EP 5<br>device → output<br>Port 956, CS1", [], 1), ..
    list(list("PEXU_EP", "port", "PORT", "cs", "CS", "instance", -3, ..
              "context", ["PORT = 632;"; "CS = 3;"]), ..
         [632; 3; 10; 50; -3; 1; 2; 1], "PEXU_EP", ..
         "Device 1, EP 2<br>input → device<br>Port 632, CS3", 1, []), ..
    list(list("PEXU_DEV", "dtn", 7, "device", 9, "settings", [3, -ones(1, 7)], ..
              "speedfactor", 0, "pausefactor", 2), ..
         [888; 1; 0; 2; 1; 9; 7; 3; -ones(20, 1)], "PEXU_DEV", ..
         "Device 9, DTN 7<br>Port 888, CS1", [], []), ..
    list(list("PEXU_DEV", "port", "P + 0x10", "context", struct("P", 632)), ..
         [648; 1; 10; 50; 1; 1; 0; -ones(21, 1)], "PEXU_DEV", ..
         "Device 1, DTN 0<br>Port 648, CS1", [], []));
for k = 1:length(built)
    [args, ipar, icon, label, inputs, outputs] = built(k)(:);
    blk = pexu_block(args(:));
    assert_checkequal(blk.model.ipar, ipar);
    assert_checkequal(blk.graphics.style, icon + ";" + pexu_label_style(label));
    assert_checkequal(blk.model.in, inputs);
    assert_checkequal(blk.model.out, outputs);
end

// A value given as text is kept as typed, so the block follows its context
// when Scicos evaluates the diagram; numbers and vectors are written as
// Scilab writes them.
blk = pexu_block("PEXU_DEV", "port", "PORT", "defaults", [0, -ones(1, 12)], ..
                 "context", "PORT = 888;");
assert_checkequal(blk.graphics.exprs(1), "PORT");
assert_checkequal(blk.graphics.exprs(9), sci2exp([0, -ones(1, 12)]));

// pexu_set_block changes the fields it names and keeps the others; a
// reader turned writer gets the input port and the sending icon.
reader = pexu_block("PEXU_EP", "device", 3, "endpoint", 4, "direction", 0, "cs", 2);
writer = pexu_set_block(reader, "direction", 1, "endpoint", 6);
assert_checkequal(writer.model.ipar, [888; 2; 10; 50; 1; 3; 6; 1]);
assert_checkequal([writer.model.in, size(writer.model.out, "*")], [1, 0]);
assert_checkequal(writer.graphics.style, ..
                  "PEXU_EP;" + pexu_label_style("Device 3, EP 6<br>input → device<br>Port 888, CS2"));

// Refused: arguments, what the error must say.
refused = list( ..
    list(list("TRASH_f"), ["''TRASH_f''", "PEXU_DEV, PEXU_EP or PEXU_RT"]), ..
    list(list("PEXU_EP", "chip", 1), ["no field ''chip''", "cs, speedfactor"]), ..
    list(list("PEXU_EP", "device"), ["pairs"]), ..
    list(list("PEXU_EP", 3, 1), ["argument #2", "field name"]), ..
    list(list("PEXU_EP", "cs", 7), ["PEXU_EP:", "''Chip select''", "7"]), ..
    list(list("PEXU_EP", "port", "0x10000"), ["''Port''", "65536"]), ..
    list(list("PEXU_EP", "port", "PORT"), ["''Port''", "PORT cannot be evaluated"]), ..
    list(list("PEXU_DEV", "cs", "CS"), ["''Chip select", "CS cannot be evaluated"]), ..
    list(list("PEXU_DEV", "cs", [1 2]), ["''Chip select", "2 value(s), 1 expected"]), ..
    list(list("PEXU_DEV", "settings", [1 2]), ["''Settings''", "2 value(s)"]), ..
    list(list("PEXU_DEV", "dtn", 1, "context", "X = ;"), ["context cannot be evaluated"]));
for k = 1:length(refused)
    [args, fragments] = refused(k)(:);
    failed = execstr("pexu_block(args(:));", "errcatch") <> 0;
    why = lasterror();
    case_name = "pexu_block(" + strcat(argument_texts(args), ", ") + ")";
    if ~failed then
        error(case_name + ": accepted");
    end
    for fragment = fragments
        if strindex(why, fragment) == [] then
            error(case_name + ": error """ + why + """ lacks """ + fragment + """");
        end
    end
end
