// Replaying a recorded session as the bus: a session recorded with the
// simulator's trace replays against itself without a divergence, across
// bindings, with noise and retries; a changed session is stopped at the
// access and frame where it leaves the recording; recordings that cannot be
// replayed are refused with their line.
#include "replay_session.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace pexusim_test;

namespace {

// Each transaction below is one frame of 25 port accesses at speedfactor
// and pausefactor 0, after the binding's idle cycle of two. In a frame the
// host writes the chip select at access 1, the device nibble at 3 and 4,
// the endpoint at 6 and 7, t3 at 9 and 10, t2 at 12, t1 at 15, t0 at 18,
// the check at 21 and the deselect at 24.
constexpr long long kIdleCycle = 2;
constexpr long long kFrameAccesses = 25;
long long accessInFrame(long long frame, long long offset) {
    return kIdleCycle + (frame - 1) * kFrameAccesses + offset;
}

const char *const kBus = "[cs1 device1]\nep2 = register\nep4 = counter start=7 step=3\n"
                         "[cs1 device2]\nep5 = constant value=0xBEEF\n";

const std::vector<Step> kSession = {transaction(1, 2, 0x1234), transaction(1, 4, 0), transaction(2, 5, 0),
                                    transaction(1, 2, 0x0042), transaction(1, 4, 0)};

TEST_F(Replay, SessionReplaysAgainstItsOwnRecordingToTheEnd) {
    const std::vector<Step> session = {transaction(1, 2, 0x1234),
                                       transaction(1, 4, 0, 3, 7),
                                       config(1, 16, 0x55),
                                       exists(1),
                                       exists(3),
                                       rebind(), // the recording goes on across bindings
                                       transaction(2, 5, 0, 1, 1),
                                       transaction(1, 4, 0)};
    const std::vector<int> recorded = record(kBus, session);
    // The bound again bus starts from its description: the counter too.
    EXPECT_EQ(recorded, (std::vector<int>{0, 7, 0, 0, -1, 1, 0xBEEF, 7}));
    const std::string dump = fileText(recording_);
    EXPECT_EQ(dump.find("$enddefinitions"), dump.rfind("$enddefinitions")) << "one header for both bindings";

    // The replay answers every read as recorded, so the host gets the same
    // results, the counter's included, from a bus with no device at all.
    EXPECT_EQ(replay(session), recorded);
    long long access = -1, frame = -1;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED);
    EXPECT_EQ(access, 0);
    EXPECT_EQ(summary().find("pexusim: replay of " + recording_ + ": matched to the end, "), 0u) << summary();

    // Run again in the same process: a replay matched to the end starts over.
    PEXU_Close();
    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(run(session), recorded);
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED);
}

TEST_F(Replay, NoisySessionWithRetriesAndFailuresReplaysAsRecorded) {
    const std::vector<Step> session(40, transaction(1, 5, 0x0F0F));
    const std::vector<int> recorded =
        record("[cs1 device1]\nep5 = constant value=0x1234\nbit_error_rate = 0.02\nseed = 7\n", session);
    int failed = 0;
    for (int r : recorded) failed += r == -1;
    ASSERT_GT(failed, 0) << "the noise should spoil some transactions";
    ASSERT_LT(failed, 40);
    EXPECT_EQ(replay(session), recorded);
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED);
}

TEST_F(Replay, ChangedSessionDivergesAtItsAccessAndFrame) {
    record(kBus, kSession);
    struct Case {
        const char *what;
        std::vector<Step> session;
        long long access;
        long long frame;
        const char *report; // the end of the summary line
    };
    const std::vector<Case> cases = {
        {"another value",
         {kSession[0], kSession[1], kSession[2], transaction(1, 2, 0x0043), kSession[4]},
         accessInFrame(4, 18),
         4,
         "in frame 4 (cs1, device 1, endpoint 2), its value nibble t0 (bits 0-3): recorded a write of 0x2C "
         "to the data register, the host wrote 0x3C"},
        {"another endpoint",
         {kSession[0], transaction(1, 3, 0), kSession[2], kSession[3], kSession[4]},
         accessInFrame(2, 6),
         2,
         "in frame 2 (cs1, device 1), its endpoint nibble: recorded a write of 0x4C to the data register, "
         "the "
         "host wrote 0x3C"},
        {"another device",
         {kSession[0], kSession[1], transaction(3, 5, 0), kSession[3], kSession[4]},
         accessInFrame(3, 3),
         3,
         "in frame 3 (cs1), its device nibble: recorded a write of 0x2C to the data register, the host wrote "
         "0x3C"},
        {"slower timing: one more waiting read per cycle",
         {kSession[0], kSession[1], kSession[2], kSession[3], transaction(1, 4, 0, 1, 0)},
         accessInFrame(5, 3),
         5,
         "in frame 5 (cs1), its device nibble: recorded a write of 0x1C to the data register, the host read "
         "the status register"},
        {"shorter pause",
         {transaction(1, 2, 0x1234), transaction(1, 4, 0, 0, 0)},
         0,
         0,
         nullptr}, // the same as recorded, only shorter: no divergence
        {"a session that goes on",
         {kSession[0], kSession[1], kSession[2], kSession[3], kSession[4], transaction(1, 2, 0)},
         accessInFrame(6, 1),
         5,
         "in frame 5 (cs1, device 1, endpoint 4), its closing deselect: recorded nothing more (its last "
         "change is at 126us), the host wrote 0x04"},
    };
    for (const Case &c : cases) {
        replay(c.session);
        long long access = -1, frame = -1;
        const int outcome = state(access, frame);
        if (c.report == nullptr) {
            EXPECT_EQ(outcome, PEXUSIM_REPLAY_MATCHING) << c.what;
            EXPECT_NE(summary().find("port accesses match so far; the recording goes on to access 126"),
                      std::string::npos)
                << c.what << ": " << summary();
            continue;
        }
        EXPECT_EQ(outcome, PEXUSIM_REPLAY_DIVERGED) << c.what;
        EXPECT_EQ(access, c.access) << c.what;
        EXPECT_EQ(frame, c.frame) << c.what;
        char at[128];
        std::snprintf(at, sizeof at, "first divergence at port access %lld (%lldus into the recording), ",
                      access, access);
        const std::string expected = "pexusim: replay of " + recording_ + ": " + at + c.report;
        EXPECT_EQ(summary(), expected) << c.what;
    }
}

TEST_F(Replay, BindingReportShowsWhatIsReplayedAndHowItWent) {
    record(kBus, kSession);
    replay({kSession[0], transaction(1, 4, 1)});
    PEXU_Close();
    // A later load in the same process (here the binding report's) still
    // tells the first divergence.
    char text[8192];
    ASSERT_EQ(PEXU_DescribeBinding(text, sizeof text), 1);
    const std::string report = text;
    for (const std::string &line :
         {"      replaying " + recording_ + " on port 0x378: ",
          std::string("one time step per port access, so the timing is compared too\n"),
          "      replay of " + recording_ + ": first divergence at port access " +
              std::to_string(accessInFrame(2, 18)) + " "})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
}

// A recording with real time steps (as a logic analyzer or a recorder on
// the bench may write it) keeps only the order of the changes.
std::string withRealTimeSteps(const std::string &dump) {
    std::istringstream lines(dump);
    std::string line, out;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a text file written on Windows
        if (line.find("$version") == 0 || line.find("$comment") == 0) continue;
        if (line == "$timescale 1us $end") line = "$timescale 10ns $end";
        if (!line.empty() && line[0] == '#') line = "#" + std::to_string(std::stoll(line.substr(1)) * 37);
        out += line + "\n";
    }
    return out;
}

TEST_F(Replay, RecordingInRealTimeIsHeldToTheOrderOfItsChanges) {
    record(kBus, kSession);
    writeFile(recording_, withRealTimeSteps(fileText(recording_)));
    // Another timing is not seen: the changes come in the same order.
    std::vector<Step> slower;
    for (const Step &s : kSession) slower.push_back(transaction(s.device, s.endpoint, s.value, 2, 5));
    EXPECT_EQ(replay(slower), (std::vector<int>{0, 7, 0xBEEF, 0x1234, 10}));
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();

    replay({kSession[0], kSession[1], kSession[2], transaction(1, 2, 0x0043)});
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_DIVERGED);
    EXPECT_EQ(frame, 4);
    // Its time is the recorded change's, in the recording's unit (10ns).
    EXPECT_NE(
        summary().find("(" + std::to_string(accessInFrame(4, 18) * 37 * 10) + "ns into the recording), "),
        std::string::npos)
        << summary();
    EXPECT_NE(
        summary().find("in frame 4 (cs1, device 1, endpoint 2), its value nibble t0 (bits 0-3): recorded "
                       "a write of 0x2C to the data register, the host wrote 0x3C"),
        std::string::npos)
        << summary();
}

// The recorder marks every access (wires read and write), so its
// recordings are held to the timing too. Its sample is the session
//   pexu write 1 2 0x1234 + read 1 3 + config 1 16 7 + read 2 4
// each with --speed 2 --pause 4, on the simulator's built-in bus.
TEST_F(Replay, RecordingFromTheRecorderReplaysWithItsTiming) {
    recording_ = PEXU_RECORDER_SAMPLE;
    const auto session = [](int firstSpeedfactor, int readEndpoint) {
        return std::vector<Step>{transaction(1, 2, 0x1234, firstSpeedfactor, 4),
                                 transaction(1, readEndpoint, 0, 2, 4),
                                 {Step::Config, 1, 16, 7, 2, 4},
                                 transaction(2, 4, 0, 2, 4)};
    };
    EXPECT_EQ(replay(session(2, 3)), (std::vector<int>{0, 0x1234, 0, -1}));
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();

    replay(session(3, 3)); // one more waiting read per cycle
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_DIVERGED);
    EXPECT_EQ(summary(),
              "pexusim: replay of " + recording_ +
                  ": first divergence at port access 7 (7782ns into the recording), in frame 1 (cs1), "
                  "its device nibble: recorded a write of 0x1C to the data register, the host read the "
                  "status register");
    replay(session(2, 4));
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_DIVERGED);
    EXPECT_EQ(frame, 2);
}

// The trace goes on across bindings only in the file as the last binding
// left it, and its time steps never repeat.
TEST_F(Replay, TheTraceGoesOnOnlyInItsOwnFileAndNeverRepeatsATime) {
    record(kBus, {kSession[0], rebind(), kSession[1], rebind(), kSession[2]});
    std::istringstream lines(fileText(recording_));
    long long last = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '#') continue;
        const long long time = std::stoll(line.substr(1));
        EXPECT_GT(time, last) << line;
        last = time;
    }
    // Changed between bindings: the next binding starts a dump of its own.
    setVariable(PEXUSIM_TRACE_VARIABLE, recording_);
    ASSERT_TRUE(bindWith(kBus));
    run({kSession[0]});
    PEXU_Close();
    std::FILE *file = std::fopen(recording_.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs("$comment changed $end\n", file);
    std::fclose(file);
    ASSERT_TRUE(bindWith(kBus));
    run({kSession[1]});
    PEXU_Close();
    setVariable(PEXUSIM_TRACE_VARIABLE, "");
    const std::string dump = fileText(recording_);
    EXPECT_EQ(dump.find("$comment changed"), std::string::npos);
    EXPECT_EQ(dump.find("$enddefinitions"), dump.rfind("$enddefinitions"));
}

TEST_F(Replay, AFrameOnChipSelect3IsNamedSo) {
    recording_ = testFile(".vcd");
    setVariable(PEXUSIM_TRACE_VARIABLE, recording_);
    ASSERT_TRUE(bindWith("[cs3 device1]\nep2 = register\n"));
    PEXU_Transaction(kPort, 3, 1, 2, 0x1234, 0, 0);
    PEXU_Close();
    setVariable(PEXUSIM_TRACE_VARIABLE, "");
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
    ASSERT_TRUE(bindWith(nullptr));
    PEXU_Transaction(kPort, 3, 1, 2, 0x1235, 0, 0);
    EXPECT_NE(summary().find("in frame 1 (cs3, device 1, endpoint 2), its value nibble t0 (bits 0-3)"),
              std::string::npos)
        << summary();
}

TEST_F(Replay, UnusableRecordingsAreRefusedWithFileLineAndReason) {
    const std::string header = "$timescale 1us $end\n$var wire 1 ! cs1 $end\n$var wire 1 \" cs2 $end\n"
                               "$var wire 1 # cs3 $end\n$var wire 1 $ clock $end\n$var wire 1 % out0 $end\n"
                               "$var wire 1 & out1 $end\n$var wire 1 ' out2 $end\n$var wire 1 ( out3 $end\n"
                               "$var wire 1 - in0 $end\n$var wire 1 . in1 $end\n$var wire 1 / in2 $end\n"
                               "$var wire 1 0 in3 $end\n$enddefinitions $end\n";
    struct Case {
        std::string text;
        const char *error; // ":line: reason"
    };
    const std::vector<Case> cases = {
        {"$timescale 1us $end\n", ":2: no $enddefinitions"},
        {"$var wire 1 ! cs1 $end\n$enddefinitions $end\n#0\n",
         ":2: the recording lacks the wires cs2, cs3, clock, out0, out1, out2, out3, status4, status5, "
         "status6, "
         "status7_busy (or in0 to in3)"},
        {header + "#5\n1!\n#4\n0!\n", ":17: time goes back from #5 to #4"},
        {header + "#5\n1!\n#4\nq!\n", ":18: \"q!\" is not a value change"}, // lines counted on after it
        {header + "#1\n1?\nq!\n", ":17: \"q!\" is not a value change"},
        {"$var wire 4 ! clock $end\n", ":1: wire \"clock\" must be 1 bit wide"},
    };
    for (const Case &c : cases) {
        recording_ = writeFile(testFile(".vcd"), c.text);
        setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(bindWith(nullptr)) << c.text;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(recording_ + c.error), std::string::npos) << c.error << "\nin:\n" << errors;
        EXPECT_NE(errors.find("pexusim: recording refused"), std::string::npos) << errors;
    }
    // A missing recording, and one named beside a description that also
    // names devices.
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(bindWith("replay = nowhere.vcd\n[cs1 device1]\n"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(testFile(".conf") + ":2: a replayed bus has no devices"), std::string::npos)
        << errors;
}

TEST_F(Replay, DescriptionNamesTheRecordingBesideItself) {
    record(kBus, kSession);
    const std::string name = recording_.substr(recording_.find_last_of('/') + 1);
    EXPECT_TRUE(bindWith(("port = 888\nreplay = " + name + "\n").c_str()));
    EXPECT_EQ(run(kSession), (std::vector<int>{0, 7, 0xBEEF, 0x1234, 10}));
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED);
}

} // namespace
