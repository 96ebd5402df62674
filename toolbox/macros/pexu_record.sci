// Records every port access of the device blocks to file, a Value Change
// Dump of the port's lines, from the next binding on: libpexurec (beside
// libpexu) becomes the port library, wrapping the one chosen before
// (PEXU_PORT_LIBRARY as it was, or the platform's own). Call it before the
// run: the port library is bound when a device block initialises, and every
// binding until recording is turned off goes into the same file.
// pexu_record() or pexu_record("") turns it off and gives the port library
// back. path is the file's full path, "" when recording is off. A
// recording that stopped (a full disk, a file-size limit) is said when
// recording is turned off or to another file: what it held is kept.
function path = pexu_record(file)
    // The internal functions, visible in this call alone so that pexu_<Tab>
    // offers only the documented ones; loaded once (see pexu.start).
    global pexu_internals
    if type(pexu_internals) <> 15 then
        [pexu_names, pexu_macros] = libraryinfo("pexulib");
        pexu_internals = list(lib(pexu_macros + "/internals"));
    end
    pexu_internalslib = pexu_internals(1);
    if argn(2) < 1 then
        file = "";
    end
    // Checked before anything changes.
    if type(file) <> 10 then
        error(msprintf(gettext("%s: Wrong type for input argument #%d: A string expected.\n"), "pexu_record", 1));
    end
    if size(file, "*") <> 1 then
        error(msprintf(gettext("%s: Wrong size for input argument #%d: A string expected.\n"), "pexu_record", 1));
    end
    // The recorder's session: its seventh number is 1 once the recording stopped.
    session = tokens(getenv("PEXU_RECORD_SESSION", ""), " ");
    if size(session, "*") >= 8 then
        if session(7) == "1" then
            mprintf("pexu_record: the recording to %s stopped before its end (see the console lines ""PEXU-Record:""); what it holds is kept\n", strcat(session(8:$), " "));
        end
    end
    recorder = pexu_library_dir() + filesep() + "libpexurec" + getdynlibext();
    [library, library_set] = pexu_environment("PEXU_PORT_LIBRARY");
    recording = library_set & library == recorder;
    path = "";
    if file == "" then
        if recording then
            [wrapped, wrapped_set] = pexu_environment("PEXU_RECORD_PORT_LIBRARY");
            pexu_restore_environment("PEXU_PORT_LIBRARY", wrapped, wrapped_set & wrapped <> "");
        end
        for name = ["PEXU_RECORD_FILE", "PEXU_RECORD_PORT_LIBRARY", "PEXU_RECORD_SESSION"]
            pexu_restore_environment(name, "", %f);
        end
        return
    end
    if ~isfile(recorder) then
        error(msprintf("pexu_record: %s not found: build the tree with CMake first.\n", recorder));
    end
    path = fullpath(file);
    if ~recording then
        pexu_restore_environment("PEXU_RECORD_PORT_LIBRARY", library, library_set & library <> "");
        setenv("PEXU_PORT_LIBRARY", recorder);
    end
    setenv("PEXU_RECORD_FILE", path);
    // A new recording: the next binding starts the file afresh.
    pexu_restore_environment("PEXU_RECORD_SESSION", "", %f);
endfunction
