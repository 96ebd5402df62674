// The recorder's files against what can happen to them: the process ending
// any way, a file-size limit, another process writing or truncating the
// dump, links and files that are not recordings, a second recording.
#include "recorder_fixture.h"

#include "binary_recording.h"
#include "recording_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <csignal>
#  include <dlfcn.h>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

namespace pexurec_test {
namespace {

using Recorder = RecorderTest;

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

enum class Ending { Close, Exit, Abort, Kill };

TEST_F(Recorder, KeepsEveryAccessHoweverTheProcessEnds) {
    const std::vector<RecordedAccess> expected = sessionWithoutRecorder();
    struct Case {
        const char *what;
        Ending ending;
        bool dumped; // the recorder saw the end and made the dump
    };
#if defined(_WIN32)
    constexpr bool kAbortDetaches = true; // the C runtime's abort ends through ExitProcess
#else
    constexpr bool kAbortDetaches = false;
#endif
    const Case cases[] = {
        {"released", Ending::Close, true},
        {"exit while bound", Ending::Exit, true},
        {"abort", Ending::Abort, kAbortDetaches},
        {"killed", Ending::Kill, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        record(kLoggingPort);
        std::remove(recording.c_str());
        std::remove(live.c_str());
        ASSERT_NE(runSelf({"--record-and-end", std::to_string(static_cast<int>(c.ending))}), 127);
        EXPECT_EQ(std::ifstream(recording).good() && !fileText(recording).empty(), c.dumped);
        if (!c.dumped) {
            // What a crash left: no new recording starts over it until
            // it has its dump.
            EXPECT_EQ(PEXU_Init(kPort), 0);
            EXPECT_NE(bindingReport().find(live + ": holds a recording that did not end"), std::string::npos);
            std::string dump, why;
            pexurec::ConversionResult result;
            ASSERT_TRUE(pexurec::finishLeftRecording(recording, dump, result, why)) << why;
            EXPECT_EQ(dump, recording);
        }
        const Recording r = readRecording(recording);
        EXPECT_EQ(r.problem, "");
        EXPECT_EQ(r.accesses, expected);
        EXPECT_EQ(PEXU_Init(kPort), 1) << "an ended recording is recorded over";
        PEXU_Close();
    }
}

TEST_F(Recorder, AChildProcessWithTheParentsVariablesStartsARecordingOfItsOwn) {
    const std::vector<RecordedAccess> expected = sessionWithoutRecorder();
    record(kLoggingPort);
    runSession();
    PEXU_Close(); // the session is now in the environment the child inherits
    ASSERT_EQ(runSelf({"--record-and-end", std::to_string(static_cast<int>(Ending::Close))}), 0);
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.accesses, expected);
    EXPECT_EQ(r.headerComments.size(), 1u) << "no re-binding";
}

TEST_F(Recorder, ASecondProcessIsRefusedWhileOneRecords) {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Transaction(kPort, 1, 2, 3, 0x1234, 0, 0);
    EXPECT_EQ(runSelf({"--try-to-record"}), 0);
    PEXU_Transaction(kPort, 1, 2, 3, 0x4321, 0, 0);
    const Log log = loggingPortLog();
    PEXU_Close();
    EXPECT_EQ(readRecording(recording).accesses, log.accesses);
}

#if !defined(_WIN32)
// Release the binding: the dump holds every access the logging port saw.
void expectEveryAccessOnRelease(const std::string &recording) {
    const Log log = loggingPortLog();
    PEXU_Close();
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.accesses, log.accesses);
}

// Never through a link, never over what is not a recording unless asked,
// never over the recording being replayed.
TEST_F(Recorder, RefusesLinksFilesThatAreNotRecordingsAndTheReplaySource) {
    // Notes that end as a recording in the recorder's own form ends.
    const std::string notes = folder.file("notes.txt"), kNotes = "my notes\n\x03\x04";
    std::ofstream(notes, std::ios::binary) << kNotes;
    struct Case {
        const char *what;
        std::string link; // made to notes, or "" for none
        bool notesAtThePath, overwrite, replayed;
        std::string reason;
        std::string hardLink = ""; // made to notes
        std::string text = "";     // written at the file
    };
    const std::vector<Case> cases = {
        {"a link at the file", recording, false, false, false,
         recording + ": is a symbolic link, which a recording never writes through"},
        {"a link at the live file", live, false, false, false,
         live + ": is a symbolic link, which a recording never writes through"},
        {"a file that is not a recording", "", true, false, false,
         recording + ": holds something that is not a recording, which is not overwritten unless "
                     "PEXU_RECORD_OVERWRITE=1"},
        {"the replay source", "", false, true, true,
         recording + ": is the recording the simulated bus replays"},
        {"a hard link at the live file", "", false, false, false,
         live + ": holds something that is not a recording, which is not overwritten unless", live},
        {"a text that begins with a $", "", false, false, false,
         recording + ": holds something that is not a recording", "", "$ ls\nmy shell's lines\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(recording.c_str());
        std::remove(live.c_str());
        if (!c.link.empty()) {
            ASSERT_EQ(symlink(notes.c_str(), c.link.c_str()), 0);
        }
        if (!c.hardLink.empty()) std::filesystem::create_hard_link(notes, c.hardLink);
        if (c.notesAtThePath) std::filesystem::copy_file(notes, recording);
        if (c.replayed) std::ofstream(recording) << "$date earlier $end\n";
        if (!c.text.empty()) std::ofstream(recording) << c.text;
        record(kLoggingPort);
        setVariable(PEXUREC_OVERWRITE_VARIABLE, c.overwrite ? "1" : "");
        setVariable("PEXU_SIM_REPLAY", c.replayed ? recording : "");
        EXPECT_EQ(PEXU_Init(kPort), 0);
        const std::string report = bindingReport();
        EXPECT_NE(report.find("does not record: " + c.reason), std::string::npos) << report;
        EXPECT_EQ(fileText(notes), kNotes);
        if (!c.text.empty()) {
            EXPECT_EQ(fileText(recording), c.text);
        }
    }
    // Asked to, it records over the file.
    setVariable("PEXU_SIM_REPLAY", "");
    setVariable(PEXUREC_OVERWRITE_VARIABLE, "1");
    std::remove(recording.c_str());
    std::filesystem::copy_file(notes, recording);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Close();
    EXPECT_EQ(readRecording(recording).accesses.size(), 2u);
}

// Two recordings to one file started together: both pass the binding's
// check, and the one that finds the file held at its first access stops
// without touching the files of the one that holds it.
TEST_F(Recorder, ARecordingThatLosesTheFileToAnotherLeavesTheOthersFilesAlone) {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Close();
    setVariable(PEXUREC_SESSION_VARIABLE, "");
    const std::string kept = fileText(live);
    ASSERT_FALSE(kept.empty());
    void *recorder = dlopen(kRecorder.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(recorder, nullptr) << dlerror();
    using Ready = int (*)();
    using Write = void (*)(short, short);
    const auto ready = reinterpret_cast<Ready>(dlsym(recorder, "IsInpOutDriverOpen"));
    const auto write = reinterpret_cast<Write>(dlsym(recorder, "Out32"));
    ASSERT_TRUE(ready != nullptr && write != nullptr);
    EXPECT_EQ(ready(), 1) << "bound: nobody holds the file yet";
    // The other recording takes the file now, as its binding does.
    const int other = open(recording.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    write(kPort, 0x04);
    EXPECT_EQ(fileText(live), kept) << "the other recording's live file";
    close(other);
    dlclose(recorder);
}

// The live file is mapped: an account that could cut it would end the
// recording process (SIGBUS). Nobody else may write to it, whatever the
// umask, and a live file another account owns is not recorded into.
TEST_F(Recorder, NoOtherAccountCanWriteToTheLiveFile) {
    const mode_t umaskBefore = umask(0);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Transaction(kPort, 1, 2, 3, 0x1234, 0, 0);
    struct stat status {};
    ASSERT_EQ(stat(live.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u);
    PEXU_Close();
    umask(umaskBefore);
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
    setVariable(PEXUREC_SESSION_VARIABLE, "");
    ASSERT_EQ(chown(live.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(live.c_str(), 0666), 0);
    const std::string kept = fileText(live);
    ASSERT_EQ(PEXU_Init(kPort), 1) << "the accesses pass, unrecorded";
    PEXU_Transaction(kPort, 1, 2, 3, 0x4321, 0, 0);
    EXPECT_NE(
        bindingReport().find("does not record: recording stopped: " + live + ": belongs to another account"),
        std::string::npos);
    PEXU_Close();
    EXPECT_EQ(fileText(live), kept);
}

// Another program writing into the live file: the dump ends there, the
// end says so, and the live file, which still holds the rest, is not
// marked ended (a new recording would empty it).
TEST_F(Recorder, ALiveFileAnotherProgramWroteIntoIsKeptAndSaidSo) {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    for (int i = 0; i < 300; ++i) PEXU_Transaction(kPort, 1, 2, 3, i, 0, 0);
    {
        std::fstream file(live, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(200);
        file.write("\0\0\0\0", 4);
    }
    for (int i = 0; i < 300; ++i) PEXU_Transaction(kPort, 1, 2, 3, i, 0, 0);
    testing::internal::CaptureStderr();
    PEXU_Close();
    const std::string said = testing::internal::GetCapturedStderr();
    // What the reader finds at the zeros depends on the record they land in
    // (where the records stop, or a time step of 0 ns), which depends on the
    // times recorded: the report names the damage, whichever it is.
    EXPECT_NE(said.find("PEXU-Record: the recording to " + recording +
                        " was damaged by another program: " + live + ": "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" at byte "), std::string::npos) << said;
    EXPECT_NE(said.find("; the dump holds what comes before, and " + live + " is kept as it is"),
              std::string::npos)
        << said;
    setVariable(PEXUREC_SESSION_VARIABLE, "");
    EXPECT_EQ(PEXU_Init(kPort), 0);
    EXPECT_NE(bindingReport().find(live + ": holds a recording that did not end"), std::string::npos);
}

// A live file cut after its last record (as a file-size limit leaves it)
// whose last two bytes happen to be the end record's has not ended: no new
// recording starts over it.
TEST_F(Recorder, ALiveFileEndingInTheEndRecordsBytesByChanceHasNotEnded) {
    pexurec::BinaryHeader header;
    header.dataAddress = kPort;
    header.date = "2027-01-03 11:00:00 +0000";
    header.wrapped = kLoggingPort;
    std::string bytes = pexurec::binaryHeader(header);
    char record[pexurec::kMaxRecordBytes];
    // A status read of 0x04 after 0x35 ns: its last time group is 0x03.
    const char *end = pexurec::putRegisterRecord(record, pexurec::RecordKind::StatusRead, 0x35, true, 0x04);
    bytes.append(record, static_cast<std::size_t>(end - record));
    ASSERT_EQ(bytes.substr(bytes.size() - pexurec::kEndRecordBytes),
              std::string(pexurec::kEndRecord, pexurec::kEndRecordBytes));
    std::ofstream(live, std::ios::binary) << bytes;
    EXPECT_EQ(PEXU_Init(kPort), 0);
    EXPECT_NE(bindingReport().find(live + ": holds a recording that did not end"), std::string::npos);
    PEXU_Close();
    EXPECT_EQ(fileText(live), bytes);
}

// The host starts a program (fork, then exec) while recording; a child
// that ends without exec runs the recorder's end in its copy of it.
TEST_F(Recorder, AForkedChildThatExitsLeavesTheParentsRecordingAlone) {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Transaction(kPort, 1, 2, 3, 0x1234, 0, 0);
    const pid_t child = fork();
    if (child == 0) std::exit(0); // the library's destructor runs here
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 2000; ++i) PEXU_Transaction(kPort, 1, 2, 3, i, 0, 0);
    expectEveryAccessOnRelease(recording);
}

TEST_F(Recorder, NeitherTruncatingTheDumpNorASimulatorTraceToItEndsTheRecording) {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    for (int i = 0; i < 3000; ++i) PEXU_Transaction(kPort, 1, 2, 3, i, 0, 0);
    std::ofstream(recording, std::ios::trunc).close(); // : > session.vcd
    // A run of the simulator tracing to the same file is refused it.
    EXPECT_EQ(runSelf({"--trace-to", recording}), 0);
    EXPECT_EQ(fileText(recording), "");
    for (int i = 0; i < 3000; ++i) PEXU_Transaction(kPort, 1, 2, 3, i, 0, 0);
    expectEveryAccessOnRelease(recording);
}

TEST_F(Recorder, AFileSizeLimitStopsTheRecordingWhichKeepsWhatItHeldAndIsNotStartedAgain) {
    constexpr long kLimit = 64 * 1024;
    ASSERT_EQ(runSelf({"--record-past", std::to_string(kLimit)}), 0)
        << "a signal ended it, or results differ";
    // The dump did not fit under the limit: the recording is kept in the
    // live file, cut after its last record, and no new recording starts over
    // it.
    EXPECT_FALSE(std::ifstream(recording).good() && !fileText(recording).empty());
    const std::string bytes = fileText(live);
    EXPECT_LE(bytes.size(), static_cast<std::size_t>(kLimit));
    {
        // No padding: the file ends with its last whole record (whose last
        // byte may be a value 0).
        pexurec::BinaryRecordingReader reader;
        std::string why;
        ASSERT_TRUE(reader.open(live.c_str(), why)) << why;
        for (pexurec::RecordedEvent event; reader.next(event);) {
        }
        EXPECT_EQ(reader.problem(), "");
        EXPECT_FALSE(reader.ended());
        EXPECT_EQ(reader.recordsEnd(), bytes.size());
    }
    EXPECT_EQ(PEXU_Init(kPort), 0);
    std::string dump, why;
    pexurec::ConversionResult result;
    ASSERT_TRUE(pexurec::finishLeftRecording(live, dump, result, why)) << why;
    EXPECT_EQ(dump, recording);
    EXPECT_EQ(result.damage, "");
    // The session's beginning, access for access.
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, kLoggingPort);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    for (int i = 0; i < 2000; ++i) PEXU_Transaction(kPort, 1, i & 15, 3, i, 0, 0);
    const Log straight = loggingPortLog();
    PEXU_Close();
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    ASSERT_GT(r.accesses.size(), 1000u);
    ASSERT_LT(r.accesses.size(), straight.accesses.size());
    EXPECT_TRUE(std::equal(r.accesses.begin(), r.accesses.end(), straight.accesses.begin()));
}

TEST_F(Recorder, ALimitThatLetsNothingBeRecordedLeavesNoFiles) {
    // The child's later binding finds nothing kept, so it tries again and
    // stops again (exit status 5): what matters is that no signal ends it.
    const int status = runSelf({"--record-past", "0"});
    EXPECT_TRUE(status == 0 || status == 5) << status;
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_FALSE(std::filesystem::exists(live));
}

// A port library whose file name would end the header's section and
// declare a wire of its own.
TEST_F(Recorder, EscapesTheWrappedLibrarysPathInTheHeader) {
    const std::string hostile = folder.file("lib\n$end\n$var wire 1 ~ evil $end\nport.so");
    std::filesystem::copy_file(kLoggingPort, hostile);
    record(hostile);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Close();
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.wireIds.count("evil"), 0u);
    EXPECT_EQ(r.wireIds.size(), 22u);
    EXPECT_NE(r.text.find("lib\\x0A\\x24end\\x0A\\x24var wire 1 ~ evil \\x24end\\x0Aport.so $end"),
              std::string::npos);
}
#endif

} // namespace
} // namespace pexurec_test

using namespace pexurec_test;

// In a process of its own: the session recorded, then the end asked for.
[[noreturn]] void recordAndEnd(int ending) {
    runSession();
    switch (static_cast<Ending>(ending)) {
    case Ending::Close: PEXU_Close(); std::exit(0);
    case Ending::Exit: std::exit(0); // the recorder still bound
    case Ending::Abort: std::abort();
    case Ending::Kill:
#if defined(_WIN32)
        TerminateProcess(GetCurrentProcess(), 9);
#else
        kill(getpid(), SIGKILL);
#endif
    }
    std::exit(1);
}

int tryToRecord() {
    if (PEXU_Init(kPort) != 0) return 1;
    // Windows says "another recording or program writes to it".
    return bindingReport().find("writes to it") != std::string::npos ? 0 : 2;
}

#if !defined(_WIN32)
// Some 50000 accesses, about 100 KB in the recorder's form.
std::vector<int> runLongSession() {
    std::vector<int> results;
    if (PEXU_Init(kPort) != 1) return results;
    for (int i = 0; i < 2000; ++i) results.push_back(PEXU_Transaction(kPort, 1, i & 15, 3, i, 0, 0));
    PEXU_Close();
    return results;
}

// In a process of its own whose files may not grow past limit (the signal
// that growing past it raises left as it is: it ends the process): the
// long session bound straight, then recorded, then a binding after the
// release. Exit status 0 when the results are those of the straight run
// and the later binding says the recording stopped.
[[noreturn]] void recordPastAFileLimit(long limit) {
    const std::string recorder = std::getenv(PEXU_PORT_LIBRARY_VARIABLE);
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, kLoggingPort);
    const std::vector<int> straight = runLongSession();
    // Messages to a standard error that is a file would pass the limit too.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) std::exit(6);
    const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, recorder);
    const std::vector<int> recorded = runLongSession();
    if (straight.empty() || recorded != straight) std::exit(3);
    // As the device block's ending pass binds again.
    if (PEXU_Init(kPort) != 1) std::exit(4);
    PEXU_Transaction(kPort, 1, 2, 3, 0, 0, 0);
    const std::string report = bindingReport();
    PEXU_Close();
    const std::string file = std::getenv(PEXUREC_FILE_VARIABLE);
    std::exit(report.find("does not record: the recording to " + file + " stopped earlier") !=
                      std::string::npos
                  ? 0
                  : 5);
}

// A run of the simulated bus that traces to file: exit status 0 when the
// simulator refuses the trace (the file is held) and leaves the file alone.
[[noreturn]] void traceTo(const char *file) {
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, kSimulator);
    setVariable("PEXU_SIM_TRACE", file);
    const int bound = PEXU_Init(kPort);
    if (bound == 1) PEXU_Transaction(kPort, 1, 1, 2, 0x1234, 0, 0);
    PEXU_Close();
    std::exit(bound == 1 ? 1 : 0);
}
#endif
