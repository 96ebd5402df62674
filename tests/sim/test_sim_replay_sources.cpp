// What the replay takes in: a recording the recorder made, as it wrote it,
// as a logic analyzer captures the same lines (no read and write wires),
// and in the recorder's own form; files that are no recording, said once
// and in printable text; and the session kept in the environment, which
// the replay follows only when it is one it could have left.
#include "replay_session.h"

#include "binary_recording.h"
#include "pexurec.h"
#include "recording_reader.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace pexusim_test;

namespace {

constexpr const char *kSessionVariable = "PEXU_SIM_REPLAY_SESSION";

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The session of the recorder's sample: a write, a read, a configuration
// and a read of a device that does not answer.
const std::vector<Step> kSession = {transaction(1, 2, 0x1234, 2, 4),
                                    transaction(1, 2, 0, 2, 4),
                                    {Step::Config, 1, 16, 7, 2, 4},
                                    transaction(2, 4, 0, 2, 4)};
const std::vector<int> kResults = {0, 0x1234, 0, -1};

class RecorderReplay : public Replay {
protected:
    void TearDown() override {
        Replay::TearDown();
        for (const char *name :
             {PEXUREC_FILE_VARIABLE, PEXUREC_PORT_LIBRARY_VARIABLE, PEXUREC_SESSION_VARIABLE})
            setVariable(name, "");
    }

    // The session run through the recorder on the built-in bus.
    std::vector<int> recordWithTheRecorder(const std::vector<Step> &session) {
        recording_ = testFile(".vcd");
        PEXU_Close();
        setVariable(PEXU_PORT_LIBRARY_VARIABLE, PEXUREC_LIBRARY_PATH);
        setVariable(PEXUREC_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH);
        setVariable(PEXUREC_FILE_VARIABLE, recording_);
        setVariable(PEXUSIM_CONFIG_VARIABLE, "");
        setVariable(PEXUSIM_REPLAY_VARIABLE, ""); // the built-in bus, no replay
        if (PEXU_Init(kPort) != 1) {
            char report[16384];
            PEXU_DescribeBinding(report, sizeof report);
            ADD_FAILURE() << "the recorder does not bind:\n" << report;
        }
        const std::vector<int> results = run(session);
        PEXU_Close();
        for (const char *name :
             {PEXUREC_FILE_VARIABLE, PEXUREC_PORT_LIBRARY_VARIABLE, PEXUREC_SESSION_VARIABLE})
            setVariable(name, "");
        return results;
    }

    // The outcome of replaying path with session: its state and summary.
    int replayOf(const std::string &path, const std::vector<Step> &session, std::vector<int> &results) {
        recording_ = path;
        results = replay(session);
        long long access = 0, frame = 0;
        return state(access, frame);
    }
};

// The dump without the wires only a recorder has: what an analyzer on the
// port's lines would capture of the same session.
std::string withoutAccessWires(const std::string &dump, const pexurec_test::Recording &recorded) {
    const std::string read = recorded.wireIds.at("read"), write = recorded.wireIds.at("write");
    std::istringstream lines(dump);
    std::string line, out;
    while (std::getline(lines, line)) {
        if (line.find(" read $end") != std::string::npos || line.find(" write $end") != std::string::npos)
            continue;
        if (line == "0" + read || line == "1" + read || line == "0" + write || line == "1" + write) continue;
        out += line + "\n";
    }
    return out;
}

// The same accesses in the recorder's own form.
std::string inTheRecordersOwnForm(const pexurec_test::Recording &recorded) {
    pexurec::BinaryHeader header;
    header.dataAddress = kPort;
    header.date = "2027-01-03 12:00:00 +0000";
    header.wrapped = PEXUSIM_LIBRARY_PATH;
    std::string bytes = pexurec::binaryHeader(header);
    std::uint8_t data = 0, status = 0;
    std::uint64_t time = 0;
    for (const pexurec_test::RecordedAccess &a : recorded.accesses) {
        std::uint8_t &reg = a.write ? data : status;
        char record[pexurec::kMaxRecordBytes];
        char *end = pexurec::putRegisterRecord(
            record, a.write ? pexurec::RecordKind::DataWrite : pexurec::RecordKind::StatusRead, a.time - time,
            reg != a.value, static_cast<std::uint8_t>(a.value));
        bytes.append(record, end);
        reg = static_cast<std::uint8_t>(a.value);
        time = a.time;
    }
    return bytes;
}

TEST_F(RecorderReplay, ARecordingReplaysToTheEndAsRecordedAsCapturedAndInTheRecordersOwnForm) {
    ASSERT_EQ(recordWithTheRecorder(kSession), kResults);
    const pexurec_test::Recording recorded = pexurec_test::readRecording(recording_);
    ASSERT_EQ(recorded.problem, "");
    // The header's wires: the trace's names and ids, and the recorder's own.
    const std::vector<std::pair<const char *, const char *>> wires = {
        {"cs1", "!"},     {"cs2", "\""},         {"cs3", "#"},     {"clock", "$"},   {"out0", "%"},
        {"out1", "&"},    {"out2", "'"},         {"out3", "("},    {"status4", ")"}, {"status5", "*"},
        {"status6", "+"}, {"status7_busy", ","}, {"in0", "-"},     {"in1", "."},     {"in2", "/"},
        {"in3", "0"},     {"status0", "1"},      {"status1", "2"}, {"status2", "3"}, {"status3", "4"},
        {"read", "5"},    {"write", "6"}};
    EXPECT_EQ(recorded.wireIds.size(), wires.size());
    for (const auto &wire : wires) EXPECT_EQ(recorded.wireIds.at(wire.first), wire.second) << wire.first;
    const std::string dump = fileText(recording_);
    EXPECT_NE(dump.find("$timescale 1ns $end"), std::string::npos);

    const std::string captured = writeFile(testFile("-captured.vcd"), withoutAccessWires(dump, recorded));
    const std::string own = writeFile(testFile(".pexurec"), inTheRecordersOwnForm(recorded));
    const std::string first = recording_;
    for (const std::string &path : {first, captured, own}) {
        std::vector<int> results;
        EXPECT_EQ(replayOf(path, kSession, results), PEXUSIM_REPLAY_MATCHED) << path << ": " << summary();
        EXPECT_EQ(results, kResults) << path;
    }
    // Held to the recorded timing: one more waiting read per cycle is a
    // divergence in both forms that mark every access, at the same access.
    std::vector<Step> slower = kSession;
    slower[0].speedfactor = 3;
    std::vector<int> results;
    for (const std::string &path : {first, own}) {
        EXPECT_EQ(replayOf(path, slower, results), PEXUSIM_REPLAY_DIVERGED) << path;
        EXPECT_NE(
            summary().find("ns into the recording), in frame 1 (cs1), its device nibble: recorded a write "
                           "of 0x1C to the data register, the host read the status register"),
            std::string::npos)
            << summary();
    }
    EXPECT_EQ(replayOf(captured, slower, results), PEXUSIM_REPLAY_MATCHED) << summary();

    // Past its end a recording that marks every access has none: the
    // binding's idle cycle, a write of the data the lines already hold, is
    // a divergence, named with the recording's last access and its time.
    EXPECT_EQ(replayOf(first, kSession, results), PEXUSIM_REPLAY_MATCHED);
    PEXU_ReadWrite(kPort, 0, 0, 0, 0);
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_DIVERGED);
    const std::size_t last = recorded.accesses.size();
    EXPECT_NE(summary().find("first divergence at port access " + std::to_string(last + 1) + " (" +
                             std::to_string(recorded.accesses.back().time) + "ns into the recording)"),
              std::string::npos)
        << summary();
    EXPECT_NE(summary().find(": recorded nothing more (it ends with access " + std::to_string(last) + " at " +
                             std::to_string(recorded.accesses.back().time) + "ns), the host wrote 0x00"),
              std::string::npos)
        << summary();
    char report[8192];
    PEXU_DescribeBinding(report, sizeof report);
    EXPECT_NE(std::string(report).find("replaying " + first + " on port 0x378: "), std::string::npos)
        << report;
    EXPECT_NE(
        std::string(report).find(" line changes, one time step per port access, so the timing is compared"),
        std::string::npos)
        << report;

    // A capture ending where a device lets its lines go after the last
    // deselect: the host's last read takes that in.
    const std::vector<Step> read = {transaction(1, 4, 0, 10, 50)};
    const std::vector<int> readResults = recordWithTheRecorder(read);
    const std::string readCapture =
        writeFile(testFile("-read.vcd"),
                  withoutAccessWires(fileText(recording_), pexurec_test::readRecording(recording_)));
    EXPECT_EQ(replayOf(readCapture, read, results), PEXUSIM_REPLAY_MATCHED) << summary();
    EXPECT_EQ(results, readResults);
}

// A file that is no recording is refused in one line that quotes nothing
// of it, a recording's bad word in printable text cut short; the reasons
// are said once, though the binding report loads the simulator again.
TEST_F(Replay, RefusedFilesAreSaidOnceInPrintableTextThatKeepsWhatIsNoRecordingToItself) {
    const std::string header = "$timescale 1us $end\n$var wire 8 ! data $end\n$var wire 8 \" status $end\n"
                               "$enddefinitions $end\n";
    struct Case {
        const char *what;
        std::string text;
        std::string error;  // after "<path>:"
        const char *secret; // what must not be shown
    };
    const std::vector<Case> cases = {
        {"gzipped",
         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xff\xfe\x1b[2J", 14) + "$var secret",
         "1: a gzip-compressed file: gunzip it and replay the .vcd it holds", "secret"},
        {"no dump at all", "root:$6$Secret:19000:0:99999:7:::\n$end\n",
         "1: not a value change dump (it does not begin with a $ section", "Secret"},
        {"a terminal's escape", header + "#1\n\x1b]0;pwned\x07 b1 !\n",
         "6: \"\\x1B]0;pwned\\x07\" is not a value change", "\x1b"},
        {"a long word", header + "#1\n" + std::string(5000, 'q') + "\n",
         "6: \"" + std::string(40, 'q') + "...\" is not a value change",
         "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
        {"a missing file", "", "0: cannot open the recording (a regular file): ", "\x1b"},
        {"the recorder's own form, cut", std::string("PEXUREC1\x05\x00\x00\x00\x78\x03", 14),
         "0: not a recording in the recorder's own form", "\x1b"},
    };
    for (const Case &c : cases) {
        const std::string path = testFile(".vcd");
        std::remove(path.c_str());
        if (!c.text.empty()) writeFile(path, c.text);
        setVariable(PEXUSIM_REPLAY_VARIABLE, path);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(bindWith(nullptr)) << c.what;
        char report[16384];
        EXPECT_EQ(PEXU_DescribeBinding(report, sizeof report), 0) << c.what;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const std::string line = path + ":" + c.error;
        EXPECT_EQ(count(errors, line), 1u) << c.what << ": " << line << "\nin:\n" << errors;
        EXPECT_EQ(count(errors, "pexusim: recording refused"), 1u) << c.what << "\n" << errors;
        EXPECT_EQ(count(errors, path + ":"), 1u) << c.what << ": one reason\n" << errors;
        EXPECT_EQ(errors.find(c.secret), std::string::npos) << c.what << "\n" << errors;
        for (const char b : errors)
            EXPECT_TRUE(b == '\n' ||
                        (static_cast<unsigned char>(b) >= 0x20 && static_cast<unsigned char>(b) < 0x7F))
                << c.what << ": byte " << static_cast<int>(static_cast<unsigned char>(b));
        EXPECT_NE(std::string(report).find(line), std::string::npos) << c.what << "\n" << report;
    }
}

const char *const kBus = "[cs1 device1]\nep2 = register\nep4 = counter start=7 step=3\n";
// Bound again after two transactions, where the replay below stops.
const std::vector<Step> kFive = {transaction(1, 2, 0x1234), transaction(1, 4, 0), rebind(),
                                 transaction(1, 2, 0x0042), transaction(1, 4, 0), transaction(1, 2, 7)};

// The saved state with its number index (after the process id and the
// count) replaced by value, and text put in place of the saved text.
std::string tampered(const std::string &saved, std::size_t index, const std::string &value,
                     std::size_t textAt = 0, const std::string &text = "") {
    std::vector<std::string> words;
    std::istringstream in(saved);
    for (std::string w; in >> w;) words.push_back(w);
    if (index != std::string::npos) words.at(2 + index) = value;
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : " ") + w;
    if (textAt != 0) out.insert(textAt, text);
    return out;
}

TEST_F(Replay, ASavedSessionTheReplayCouldNotHaveLeftMeansNoSession) {
    const std::vector<int> recorded = record(kBus, kFive);
    replay({kFive[0], kFive[1]});
    PEXU_Close();
    const char *kept = std::getenv(kSessionVariable);
    ASSERT_NE(kept, nullptr);
    const std::string saved = kept;
    std::istringstream in(saved);
    std::size_t pid = 0, numbers = 0;
    in >> pid >> numbers;
    ASSERT_GE(numbers, 5u) << saved;

    // As saved, the next binding goes on after the first two transactions.
    setVariable(kSessionVariable, saved);
    ASSERT_TRUE(bindWith(nullptr));
    EXPECT_EQ(run({kFive[3], kFive[4], kFive[5]}), std::vector<int>(recorded.begin() + 3, recorded.end()));
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();

    // Any number it could not have kept, beyond 64 bits or past the
    // recording, is no session: the whole session replays from the start.
    std::vector<std::string> values;
    for (std::size_t i = 0; i < numbers; ++i)
        for (const char *hostile :
             {"18446744073709551615", "18446744073709551616", "4611686018427387905", "1x"})
            values.push_back(tampered(saved, i, hostile));
    // A divergence text that is not printable, or one without its access.
    const std::size_t textAt = saved.size();
    values.push_back(tampered(saved, std::string::npos, "", textAt, "\x1b]0;pwned\x07"));
    for (const std::string &value : values) {
        PEXU_Close();
        setVariable(kSessionVariable, value);
        ASSERT_TRUE(bindWith(nullptr)) << value;
        EXPECT_EQ(run(kFive), recorded) << value << "\n" << summary();
        EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << value << "\n" << summary();
        EXPECT_EQ(summary().find('\x1b'), std::string::npos) << value;
    }

    // Nor is the saved state of a recording that changed since, or one
    // that pexusim_reload was asked to forget.
    const std::vector<Step> other = {transaction(1, 4, 0), transaction(1, 2, 0x0042), rebind(),
                                     transaction(1, 4, 0)};
    const std::vector<int> otherResults = record(kBus, other);
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
    setVariable(kSessionVariable, saved);
    ASSERT_TRUE(bindWith(nullptr));
    EXPECT_EQ(run(other), otherResults) << summary();
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();
    const std::vector<int> again = record(kBus, kFive);
    ASSERT_EQ(again, recorded);
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
    setVariable(kSessionVariable, saved);
    ASSERT_TRUE(bindWith(nullptr));
    EXPECT_EQ(simulatorFunction<decltype(&pexusim_reload)>("pexusim_reload")(), 1);
    PEXU_ReadWrite(kPort, 0, 0, 0, 0); // the idle cycle a binding begins with
    EXPECT_EQ(run(kFive), recorded) << summary();
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();
}

// What the reader takes from a dump's header and body, and where it stops.
TEST_F(Replay, TheReaderTakesTheTimingFromTheHeaderAndRefusesAtItsLimits) {
    record(kBus, {transaction(1, 2, 0x1234)});
    std::string trace = fileText(recording_);
    trace.erase(std::remove(trace.begin(), trace.end(), '\r'), trace.end()); // a text file written on Windows
    const auto without = [&trace](const std::vector<std::string> &lines) {
        std::string text = trace;
        for (const std::string &line : lines) {
            const std::size_t at = text.find(line + "\n");
            EXPECT_NE(at, std::string::npos) << line;
            if (at != std::string::npos) text.erase(at, line.size() + 1);
        }
        return text;
    };
    const std::string version = "$version pexusim simulated bus $end";
    const std::string sentence = "$comment each time step is one port access $end";
    const std::string mark = "$comment pexu-time-steps:port-accesses $end";
    struct Case {
        std::string text;
        bool timed;
    };
    const std::vector<Case> cases = {{trace, true},
                                     {without({sentence, mark}), true},
                                     {without({version, mark}), true}, // as older files may be
                                     {without({version, sentence}), true},
                                     {without({version, sentence, mark}), false}};
    for (const Case &c : cases) {
        writeFile(recording_, c.text);
        replay({transaction(1, 2, 0x1234)});
        char report[8192];
        PEXU_DescribeBinding(report, sizeof report);
        const std::string timing = c.timed ? "one time step per port access" : "time steps of 1us";
        EXPECT_NE(std::string(report).find(timing), std::string::npos) << c.text.substr(0, 200) << "\n"
                                                                       << report;
    }

    // A time of 2^64, and only the first 20 problems.
    std::string bad = trace.substr(0, trace.find("#0\n")) + "#18446744073709551616\n";
    for (int i = 0; i < 25; ++i) bad += "?\n";
    writeFile(recording_, bad);
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(bindWith(nullptr));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(": \"#18446744073709551616\" is not a time\n"), std::string::npos) << errors;
    EXPECT_EQ(count(errors, recording_ + ":"), 20u) << errors;
}

} // namespace
