// The recorder as libpexu binds it: libpexurec named by PEXU_PORT_LIBRARY,
// wrapping a port library of the tests' own that logs every access, through
// the platform's real loader. Each recording is read back from its dump
// with the tests' own reader and compared with what the wrapped library
// saw.
#include "recorder_fixture.h"

#include "loader.h"
#include "bus_wire.h"
#include "port_abi.h"
#include "recording_conversion.h"

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <csignal>
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/resource.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif
#if defined(__GLIBC__)
#  include <malloc.h>
#endif

namespace pexurec_test {

const std::string kBin = PEXU_TEST_BIN_DIR;
const std::string kRecorder = kBin + "/libpexurec" + PEXU_TEST_SUFFIX;
const std::string kLoggingPort = kBin + "/pexutest_loggingport" + PEXU_TEST_SUFFIX;
const std::string kSimulator = kBin + "/libpexusim" + PEXU_TEST_SUFFIX;
std::string programPath;

void setVariable(const char *name, const std::string &value) {
    pexu::setEnvironment(name, value.empty() ? nullptr : value.c_str());
}

void runSession() {
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Transaction(kPort, 1, 2, 3, 0x1234, 1, 2);
    PEXU_Transaction(kPort, 2, 7, 4, 0, 0, 0);
    PEXU_DeviceExists(kPort, 3, 5);
}

Log loggingPortLog() {
    Log log;
    const pexu::Loader &loader = pexu::platformLoader();
    void *handle = loader.openNamed(kLoggingPort.c_str()); // the instance the recorder bound, if still loaded
    if (handle == nullptr) return log;
    using Count = int (*)();
    using Access = int (*)(int, int *, int *);
    const auto count = reinterpret_cast<Count>(loader.symbol(handle, "logging_port_count"));
    const auto access = reinterpret_cast<Access>(loader.symbol(handle, "logging_port_access"));
    for (int i = 0; count != nullptr && access != nullptr && i < count(); ++i) {
        int address = 0, value = 0;
        const int write = access(i, &address, &value);
        log.accesses.push_back({write == 1, value & 0xFF, 0});
        log.addressesAreThePorts = log.addressesAreThePorts && address == (write ? kPort : kPort + 1);
    }
    loader.close(handle);
    return log;
}

std::vector<RecordedAccess> sessionWithoutRecorder(std::vector<int> *results) {
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, kLoggingPort);
    runSession();
    if (results) *results = {PEXU_Transaction(kPort, 1, 2, 3, 0x4321, 0, 0)};
    Log log = loggingPortLog();
    PEXU_Close();
    return log.accesses;
}

Recording convertedRecording(const std::string &live, const std::string &dump) {
    pexurec::ConversionResult result;
    std::string why;
    Recording r;
    if (!pexurec::convertRecordingFile(live.c_str(), dump.c_str(), result, why)) {
        r.problem = why;
        return r;
    }
    r = readRecording(dump);
    if (r.problem.empty()) r.problem = result.damage;
    return r;
}

std::string bindingReport() {
    std::vector<char> text(65536);
    PEXU_DescribeBinding(text.data(), static_cast<int>(text.size()));
    return text.data();
}

int runSelf(const std::vector<std::string> &arguments) {
#if defined(_WIN32)
    std::string command = "\"" + programPath + "\"";
    for (const std::string &a : arguments) command += " " + a;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
#else
    std::vector<char *> argv{const_cast<char *>(programPath.c_str())};
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(programPath.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

namespace {

using Recorder = RecorderTest;

TEST_F(Recorder, RecordsEveryAccessInOrderAndChangesNoValue) {
    std::vector<int> straightResults, recordedResults;
    const std::vector<RecordedAccess> expected = sessionWithoutRecorder(&straightResults);
    record(kLoggingPort);
    runSession();
    recordedResults = {PEXU_Transaction(kPort, 1, 2, 3, 0x4321, 0, 0)};
    const Log seen = loggingPortLog();
    PEXU_Close();

    // The wrapped library saw what it sees without the recorder, and the
    // caller got what it gets without it.
    EXPECT_EQ(seen.accesses, expected);
    EXPECT_TRUE(seen.addressesAreThePorts);
    EXPECT_EQ(recordedResults, straightResults);
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.accesses, expected);
    EXPECT_EQ(r.padding, 0u);
    EXPECT_TRUE(r.comments.empty());
    ASSERT_FALSE(r.accesses.empty());
    // Each read's reply wires are the nibble libpexu reads from its status
    // byte, whatever the reads before left there.
    for (const RecordedAccess &a : r.accesses)
        if (!a.write) {
            EXPECT_EQ(a.reply, pexu::wire::replyNibbleOf(static_cast<unsigned>(a.value))) << a.time;
        }
    // Times count from the recording's start (well under a minute here),
    // not from the machine's.
    EXPECT_GE(r.accesses.front().time, 1u);
    EXPECT_LT(r.accesses.back().time, 60'000'000'000ull);
    // The header: the registers, the time unit, and the lines before the
    // first access (every register 0, so in1, BUSY inverted, is 1).
    EXPECT_NE(r.text.find("data register 0x0378, status register 0x0379"), std::string::npos);
    EXPECT_NE(r.text.find("$timescale 1ns $end"), std::string::npos);
    const std::size_t dumpvars = r.text.find("#0\n$dumpvars\n");
    ASSERT_NE(dumpvars, std::string::npos);
    const std::string initial = r.text.substr(dumpvars, r.text.find("$end", dumpvars) - dumpvars);
    for (const auto &[name, id] : r.wireIds)
        EXPECT_NE(initial.find((name == "in1" ? "1" : "0") + id + "\n"), std::string::npos) << name;
}

TEST_F(Recorder, CarriesTheSimulatedBusTracesWiresUnderTheirIdentifiers) {
    const std::string trace = folder.file("sim_trace.vcd");
    setVariable("PEXU_SIM_TRACE", trace);
    record(kSimulator);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x1234, 0, 0), 0);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 3, 0, 0, 0), 0x1234); // the built-in bus loops 2 back on 3
    PEXU_Close();
    setVariable("PEXU_SIM_TRACE", "");
    const auto simulated = wiresOf(trace);
    const Recording r = readRecording(recording);
    ASSERT_EQ(simulated.size(), 16u);
    for (const auto &[name, id] : simulated) {
        const auto it = r.wireIds.find(name);
        ASSERT_NE(it, r.wireIds.end()) << name;
        EXPECT_EQ(it->second, id) << name;
    }
    EXPECT_EQ(r.accesses.size(), 2u + 2 * 25u);
}

// A re-binding is said in the header only: sigrok's VCD reader stops at a
// comment among the value changes.
// The recorder and the replay against each other: a session recorded on the
// simulated bus replays to its end, and the header says what was recorded.
TEST_F(Recorder, ARecordedSessionReplaysToItsEndOnTheSimulatedBus) {
    record(kSimulator);
    const auto session = [] {
        EXPECT_EQ(PEXU_Init(kPort), 1);
        std::vector<int> results = {PEXU_Transaction(kPort, 1, 1, 2, 0x1234, 0, 0),
                                    PEXU_Transaction(kPort, 1, 1, 3, 0, 0, 0),
                                    PEXU_Transaction(kPort, 2, 7, 4, 0, 0, 0)};
        return results;
    };
    const std::vector<int> recorded = session();
    PEXU_Close();
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    ASSERT_GE(r.headerComments.size(), 1u);
    EXPECT_EQ(r.headerComments[0].rfind("data register 0x0378, status register 0x0379;", 0), 0u);
    const std::size_t version = r.text.find("$version pexurec recording of the port library ");
    ASSERT_NE(version, std::string::npos);
    EXPECT_NE(r.text.find("libpexusim" PEXU_TEST_SUFFIX " $end\n", version), std::string::npos);
    EXPECT_EQ(r.text.rfind("$date ", 0), 0u);

    setVariable(PEXU_PORT_LIBRARY_VARIABLE, kSimulator);
    setVariable("PEXU_SIM_REPLAY", recording);
    EXPECT_EQ(session(), recorded);
    const pexu::Loader &loader = pexu::platformLoader();
    void *simulator = loader.openNamed(kSimulator.c_str()); // the instance bound
    ASSERT_NE(simulator, nullptr);
    using State = int (*)(long long *, long long *);
    using Summary = int (*)(char *, int);
    const auto state = reinterpret_cast<State>(loader.symbol(simulator, "pexusim_replay_state"));
    const auto summary = reinterpret_cast<Summary>(loader.symbol(simulator, "pexusim_summary"));
    ASSERT_TRUE(state != nullptr && summary != nullptr);
    long long access = 0, frame = 0;
    char line[1024] = "";
    summary(line, sizeof line);
    EXPECT_EQ(state(&access, &frame), 1) << line; // PEXUSIM_REPLAY_MATCHED
    EXPECT_NE(
        std::string(line).find("matched to the end, " + std::to_string(r.accesses.size()) + " port accesses"),
        std::string::npos)
        << line;
    loader.close(simulator);
    PEXU_Close();
}

TEST_F(Recorder, ABindingAfterAReleaseContinuesTheRecordingUntilTheSessionIsCleared) {
    // Read before the first part's last access, however long the session
    // takes to end after it, so that the bound below holds on any machine.
    const auto before = std::chrono::steady_clock::now();
    runSession();
    PEXU_Close();
    const std::vector<RecordedAccess> first = readRecording(recording).accesses;
    constexpr auto kPause = std::chrono::milliseconds(20);
    std::this_thread::sleep_for(kPause); // at least this long between the parts
    ASSERT_EQ(PEXU_Init(kPort), 1);      // as the device block's ending pass binds again
    PEXU_Close();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before)
            .count();
    Recording r = readRecording(recording);
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.problem, "");
    ASSERT_EQ(r.accesses.size(), first.size() + 2);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), r.accesses.begin()));
    EXPECT_TRUE(r.comments.empty()) << r.comments.front();
    ASSERT_EQ(r.headerComments.size(), 2u);
    EXPECT_NE(r.headerComments[1].find("bound again 1 time;"), std::string::npos) << r.headerComments[1];
    // The clock runs on from the same start, at the same rate: the gap
    // between the parts holds the pause and lies within the time read
    // around both accesses.
    const std::uint64_t gap = r.accesses[first.size()].time - first.back().time;
    EXPECT_GE(gap, static_cast<std::uint64_t>(std::chrono::nanoseconds(kPause).count()));
    EXPECT_LT(gap, static_cast<std::uint64_t>(elapsed));

    setVariable(PEXUREC_SESSION_VARIABLE, ""); // what pexu_record() does for a new recording
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Close();
    r = readRecording(recording);
    EXPECT_EQ(r.accesses.size(), 2u);
    EXPECT_EQ(r.headerComments.size(), 1u);
}

TEST_F(Recorder, AFileRemovedBetweenBindingsStartsAgainWithItsHeader) {
    runSession();
    PEXU_Close();
    std::remove(recording.c_str());
    std::remove(live.c_str());
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Close();
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.accesses.size(), 2u);
}

TEST_F(Recorder, TheBindingReportShowsTheRecordingAndWhatItWraps) {
    const std::string report = bindingReport();
    EXPECT_NE(report.find("candidate 1: " + kRecorder + ": loads"), std::string::npos) << report;
    EXPECT_NE(report.find("records every port access to " + recording), std::string::npos) << report;
    EXPECT_NE(
        report.find("        port library: " + kLoggingPort + ", named by " PEXUREC_PORT_LIBRARY_VARIABLE),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("result: candidate 1 binds\nbound now: no"), std::string::npos) << report;
    ASSERT_EQ(PEXU_Init(kPort), 1);
    const std::string bound = bindingReport();
    EXPECT_NE(
        bound.find("recording every port access to " + recording + " (" PEXUREC_FILE_VARIABLE "): 2 so far"),
        std::string::npos)
        << bound;
    EXPECT_EQ(bound.find("the recorder itself"), std::string::npos) << bound;
    EXPECT_EQ(bindingReport().find("the recorder itself"), std::string::npos);
}

// Calls straight into the recorder: a first access that reads the status
// register, and one to the control register.
TEST_F(Recorder, TakesTheDataRegisterFromAFirstReadAndGivesOtherRegistersTheirOwnStep) {
    const pexu::Loader &loader = pexu::platformLoader();
    void *handle = loader.openNamed(kRecorder.c_str());
    ASSERT_NE(handle, nullptr);
    const auto read = reinterpret_cast<PortReadFn>(loader.symbol(handle, PEXU_PORT_READ_SYMBOL));
    const auto write = reinterpret_cast<PortWriteFn>(loader.symbol(handle, PEXU_PORT_WRITE_SYMBOL));
    ASSERT_TRUE(read != nullptr && write != nullptr);
    const short status = read(kPort + 1);
    write(kPort + 2, 0x0B);
    write(kPort, 0x5A);
    loader.close(handle);
    const Recording r = readRecording(recording);
    EXPECT_EQ(r.problem, "");
    EXPECT_NE(r.text.find("data register 0x0378, status register 0x0379"), std::string::npos);
    const std::vector<RecordedAccess> expected = {{false, status & 0xFF, 0}, {true, 0x5A, 0}};
    EXPECT_EQ(r.accesses, expected);
    ASSERT_EQ(r.comments.size(), 1u);
    EXPECT_EQ(r.comments[0], "write 0x037A 0x0B");
    const std::size_t comment = r.text.find("$comment write");
    const std::size_t step = r.text.rfind('#', comment);
    const std::uint64_t time = std::stoull(r.text.substr(step + 1));
    EXPECT_GT(time, r.accesses[0].time);
    EXPECT_LT(time, r.accesses[1].time);
}

// Each way the recorder refuses: it reports its driver closed, so libpexu
// does not bind it, says why in its diagnosis, and leaves no file.
TEST_F(Recorder, RefusesWithTheReasonWhenItCannotRecordOrWrapsNothing) {
    struct Case {
        const char *what;
        std::string file, wrapped, reason;
    };
    const std::string missingFolder = folder.file("no_such_folder/session.vcd");
    const std::vector<Case> cases = {
        {"no file named", "", kLoggingPort, "no file to record to: " PEXUREC_FILE_VARIABLE " is unset"},
        {"a folder that is not there", missingFolder, kLoggingPort, missingFolder + ": cannot be created"},
        {"a wrapped library that does not load", recording, kBin + "/no_such_port_library",
         "the port library it wraps does not bind"},
        {"the recorder wrapping itself", recording, kRecorder,
         PEXUREC_PORT_LIBRARY_VARIABLE " names the recorder itself"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        record(c.wrapped);
        setVariable(PEXUREC_FILE_VARIABLE, c.file);
        EXPECT_EQ(PEXU_Init(kPort), 0);
        const std::string report = bindingReport();
        EXPECT_NE(report.find("IsInpOutDriverOpen reports the driver closed"), std::string::npos) << report;
        EXPECT_NE(report.find("its own diagnosis (a problem):\n      does not record: " + c.reason),
                  std::string::npos)
            << report;
        EXPECT_FALSE(std::ifstream(recording).good());
        EXPECT_FALSE(std::ifstream(live).good());
    }
}

#if defined(__linux__) && defined(__GLIBC__)
long residentKilobytes() {
    long pages = 0, resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(Recorder, ALongSessionTakesNoMoreMemory) {
    setVariable(PEXUREC_PORT_LIBRARY_VARIABLE, kBin + "/pexutestport_complete" + PEXU_TEST_SUFFIX);
    ASSERT_EQ(PEXU_Init(kPort), 1);
    PEXU_Transaction(kPort, 1, 2, 3, 0x1234, 0, 0);
    const long residentBefore = residentKilobytes();
    const std::size_t heapBefore = mallinfo2().uordblks; // after the reading's own first allocations
    // 2 million accesses: a few MB in the recorder's form, 40 in the dump.
    for (int i = 0; i < 80000; ++i) PEXU_Transaction(kPort, 1, i & 15, 3, i, 0, 0);
    EXPECT_EQ(mallinfo2().uordblks, heapBefore) << "no allocation per access";
    EXPECT_LT(residentKilobytes() - residentBefore, 4096) << "two mapped windows, not the recording";
    PEXU_Close();
    EXPECT_LT(residentKilobytes() - residentBefore, 8192) << "the dump is streamed";
    struct stat dump {
    }, own{};
    ASSERT_EQ(stat(recording.c_str(), &dump), 0);
    ASSERT_EQ(stat(live.c_str(), &own), 0);
    EXPECT_GT(dump.st_size, 30 * 1024 * 1024);
    EXPECT_LT(own.st_size * 3, dump.st_size) << "a few bytes per access";
}
#endif

} // namespace
} // namespace pexurec_test

void recordAndEnd(int ending);
void recordPastAFileLimit(long limit);
void traceTo(const char *file);
int tryToRecord();

int main(int argc, char **argv) {
    pexurec_test::programPath = argv[0];
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (argc == 3 && mode == "--record-and-end") recordAndEnd(std::atoi(argv[2]));
#if !defined(_WIN32)
    if (argc == 3 && mode == "--record-past") recordPastAFileLimit(std::atol(argv[2]));
    if (argc == 3 && mode == "--trace-to") traceTo(argv[2]);
#endif
    if (argc == 2 && mode == "--try-to-record") return tryToRecord();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
