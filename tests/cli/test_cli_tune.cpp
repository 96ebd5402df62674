// tune against a simulated device that needs time before each reply
// nibble shows, and tune --write's edit of the settings file.
#include "pexu_runner.h"
#include "recording_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace pexu_cli_test {
namespace {

constexpr const char *kSlowDevice = "[cs2 device5]\nlatency = 6\n";

struct Tuned {
    int speedfactor = -1, pausefactor = -1;
};

// The result line of a tune run.
Tuned tunedValues(const Result &r) {
    Tuned tuned;
    const std::string mark = "smallest working: ";
    const std::size_t at = r.out.find(mark);
    if (at != std::string::npos)
        std::sscanf(r.out.c_str() + at + mark.size(), "speedfactor %d, pausefactor %d", &tuned.speedfactor,
                    &tuned.pausefactor);
    return tuned;
}

// Echo endpoint 15 twice at this timing: true when the second transaction
// brings back what the first wrote.
bool echoWorks(const PexuRunner &pexu, int speedfactor) {
    const std::string speed = std::to_string(speedfactor);
    const Result r = pexu.run({"write", "5", "15", "0x2B7E", "--cs", "2", "--speed", speed, "+", "write", "5",
                               "15", "0", "--cs", "2", "--speed", speed});
    return r.status == 0 && lines(r.out).size() == 2 && lines(r.out)[1] == "11134";
}

TEST(Tune, FindsTheSmallestWorkingSpeedfactor) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "50", "--seed", "7"});
    ASSERT_EQ(r.status, 0) << r.err;

    const int speedfactor = tunedValues(r).speedfactor;
    ASSERT_GT(speedfactor, 0) << "the device's latency should rule out speedfactor 0";

    // Every smaller speedfactor was tried and reported as failing, then the
    // found one passed.
    for (int s = 0; s < speedfactor; ++s)
        EXPECT_NE(r.out.find("speedfactor " + std::to_string(s) + ", pausefactor 100: failed at"),
                  std::string::npos)
            << s << "\n"
            << r.out;
    EXPECT_NE(
        r.out.find("speedfactor " + std::to_string(speedfactor) + ", pausefactor 100: 50 echoes correct"),
        std::string::npos)
        << r.out;

    // Checked on its own: the result works and the one below it does not.
    EXPECT_TRUE(echoWorks(pexu, speedfactor));
    EXPECT_FALSE(echoWorks(pexu, speedfactor - 1));
}

// A frame whose check matches but whose echo is wrong fails the try, and
// says what was sent and what came back: on a line so noisy that frames
// often pass their check with a wrong value.
TEST(Tune, WrongEchoInAValidFrameFailsTheTry) {
    PexuRunner pexu;
    pexu.useBus("[cs2 device5]\nbit_error_rate = 0.1\nseed = 3\n");
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--seed", "7"});
    EXPECT_EQ(r.status, 1);
    int wrongEchoes = 0;
    for (const std::string &line : lines(r.out)) {
        const std::size_t at = line.find(": sent 0x");
        if (at == std::string::npos) continue;
        unsigned sent = 0, echoed = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, ": sent 0x%4X, echoed 0x%4X", &sent, &echoed), 2) << line;
        EXPECT_NE(sent, echoed) << line;
        ++wrongEchoes;
    }
    EXPECT_GT(wrongEchoes, 0) << r.out;
}

// The last transaction of a try writes 0, so the echo register is left as
// the presence probe leaves it; the next command reads that 0 back.
TEST(Tune, LeavesTheEchoRegisterAtZero) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--max-pause", "3", "+", "read", "5",
                               "15", "--cs", "2", "--speed", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(lines(r.out).empty());
    EXPECT_EQ(lines(r.out).back(), "0") << r.out;
}

TEST(Tune, TerminalShowsAProgressBar) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const Result r = pexu.runOnTerminal({"tune", "5", "--cs", "2", "-n", "30"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The last update of a passing try shows the bar full.
    EXPECT_NE(r.out.find("] 31/31"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[##############################]"), std::string::npos) << r.out;
    // Piped, nothing of the bar appears.
    EXPECT_EQ(pexu.run({"tune", "5", "--cs", "2", "-n", "30"}).err, "");
}

TEST(Tune, JsonListsTheTriesAndTheResult) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--seed", "3", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
    EXPECT_NE(r.out.find("\"tries\":[{\"speedfactor\":0,\"pausefactor\":100,\"ok\":false,\"failed_at\":1"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.rfind("{\"ok\":true,", 0), 0u) << r.out;
    // The result closes the object: ..."tries":[...],"speedfactor":S,"pausefactor":P}
    const std::size_t result = r.out.rfind("],\"speedfactor\":");
    ASSERT_NE(result, std::string::npos) << r.out;
    int speedfactor = -1, pausefactor = -1;
    EXPECT_EQ(std::sscanf(r.out.c_str() + result, "],\"speedfactor\":%d,\"pausefactor\":%d}", &speedfactor,
                          &pausefactor),
              2)
        << r.out;
    EXPECT_GT(speedfactor, 0);
    EXPECT_GE(pausefactor, 0);
}

TEST(Tune, NothingWorksWithinTheLimitsIsAFailure) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "5", "--max-speed", "2", "--write"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no timing up to speedfactor 2"), std::string::npos) << r.err;
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), "") << "nothing may be written after a failure";
}

TEST(Tune, WriteInAFolderItMayNotWriteNamesTheReason) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    if (!pexu.runUnprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    ASSERT_EQ(chmod(pexu.path(".").c_str(), 0555), 0);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "5", "--write"});
    chmod(pexu.path(".").c_str(), 0700);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not write the result: pexusettings.conf.lock: cannot open the lock file: "
                         "Permission denied\n"),
              std::string::npos)
        << r.err;
}

TEST(Tune, WriteReplacesTheGlobalKeysAndKeepsEveryOtherLine) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    pexu.writeFile("pexusettings.conf", "# bench settings\r\n"
                                        "pexu_port=888\r\n"
                                        "pexu_speedfactor = 40\r\n"
                                        "pexu_speedfactor1=9\r\n"
                                        "#pexu_pausefactor=3\r\n"
                                        "pexu_cs=1");
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--write"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Tuned tuned = tunedValues(r);
    ASSERT_GE(tuned.speedfactor, 0) << r.out;
    const std::string speed = std::to_string(tuned.speedfactor);
    const std::string pause = std::to_string(tuned.pausefactor);
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), "# bench settings\r\n"
                                                  "pexu_port=888\r\n"
                                                  "pexu_speedfactor=" +
                                                      speed +
                                                      "\r\n"
                                                      "pexu_speedfactor1=9\r\n"
                                                      "#pexu_pausefactor=3\r\n"
                                                      "pexu_cs=1\r\n"
                                                      "pexu_pausefactor=" +
                                                      pause + "\r\n");
    EXPECT_NE(r.err.find("wrote pexu_speedfactor=" + speed + ", pexu_pausefactor=" + pause),
              std::string::npos)
        << r.err;
    // What was written is what the next run resolves.
    EXPECT_TRUE(echoWorks(pexu, tuned.speedfactor));
    const Result again =
        pexu.run({"write", "5", "15", "1", "--cs", "2", "+", "read", "5", "15", "--cs", "2"});
    EXPECT_EQ(again.out, "0\n1\n") << again.err;
}

TEST(Tune, WriteWithAnInstanceSetsThatInstanceForBothKindsOfBlock) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    pexu.writeFile("pexusettings.conf", "pexu_speedfactor=40\npexu_pausefactor3=77\n");
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--instance", "3", "--write"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Tuned tuned = tunedValues(r);
    const std::string speed = std::to_string(tuned.speedfactor);
    const std::string pause = std::to_string(tuned.pausefactor);
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), "pexu_speedfactor=40\n"
                                                  "pexu_pausefactor3=" +
                                                      pause +
                                                      "\n"
                                                      "pexu_speedfactor3=" +
                                                      speed +
                                                      "\n"
                                                      "pexu_speedfactor_3=" +
                                                      speed +
                                                      "\n"
                                                      "pexu_pausefactor_3=" +
                                                      pause + "\n");
}

// A default try (200 transactions) takes several steps of the search: each
// try is reported once, when it is over, on the lines and in the JSON.
TEST(Tune, ATryOfManyStepsIsReportedOnceWhenOver) {
    PexuRunner pexu;
    const std::vector<std::string> arguments = {"tune",        "1", "--max-speed", "0",
                                                "--max-pause", "1", "--seed",      "5"};
    const Result r = pexu.run(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "tuning device 1 on chip select 1 at port 0x0378: 200 echo transactions per try, seed 5\n"
              "speedfactor 0, pausefactor 1: 200 echoes correct\n"
              "speedfactor 0, pausefactor 0: 200 echoes correct\n"
              "smallest working: speedfactor 0, pausefactor 0\n");
    std::vector<std::string> json = arguments;
    json.push_back("--json");
    const Result object = pexu.run(json);
    ASSERT_EQ(object.status, 0) << object.err;
    EXPECT_NE(object.out.find(R"("tries":[{"speedfactor":0,"pausefactor":1,"ok":true},)"
                              R"({"speedfactor":0,"pausefactor":0,"ok":true}],)"),
              std::string::npos)
        << object.out;
}

// The largest pausefactor is tried too: on this noisy line (its seed fixes
// the noise) pauses 0 and 1 fail and 2, the limit, passes.
TEST(Tune, TheLargestPausefactorAllowedIsTried) {
    PexuRunner pexu;
    pexu.useBus("[cs1 device1]\nbit_error_rate = 0.05\nseed = 30\n");
    const Result r =
        pexu.run({"tune", "1", "-n", "3", "--seed", "1", "--max-speed", "5", "--max-pause", "2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("speedfactor 0, pausefactor 1: failed at"), std::string::npos) << r.out;
    EXPECT_EQ(tunedValues(r).pausefactor, 2) << r.out;
}

// The limits are the largest factors tried, not the first ones left out.
TEST(Tune, TheLargestSpeedfactorAllowedIsTried) {
    PexuRunner pexu;
    pexu.useBus(kSlowDevice);
    const int needed = tunedValues(pexu.run({"tune", "5", "--cs", "2", "-n", "20"})).speedfactor;
    ASSERT_GT(needed, 0);
    const Result r = pexu.run({"tune", "5", "--cs", "2", "-n", "20", "--max-speed", std::to_string(needed)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tunedValues(r).speedfactor, needed) << r.out;
}

// The first echo checked is the second transaction's (the first one only
// primes the register): on this noisy line (its seed fixes the noise) a
// valid frame brings a wrong value back there, and the try fails at it.
TEST(Tune, AWrongSecondEchoFailsItsTry) {
    PexuRunner pexu;
    pexu.useBus("[cs1 device1]\nbit_error_rate = 0.05\nseed = 3\n");
    const Result r =
        pexu.run({"tune", "1", "-n", "3", "--seed", "1", "--max-speed", "5", "--max-pause", "0"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("speedfactor 0, pausefactor 0: failed at transaction 2 of 4: sent 0x"),
              std::string::npos)
        << r.out;
}

// The values of the frames the host wrote, in order, from a recording: the
// nibbles on the data lines at each falling clock edge while chip select 1
// is up, t3..t0 on edges 3 to 6.
std::vector<int> framesSent(const pexurec_test::Recording &recording) {
    constexpr int kChipSelect1 = 0x04, kClock = 0x08;
    std::vector<int> values;
    int previous = 0, edges = 0, value = 0;
    for (const pexurec_test::RecordedAccess &access : recording.accesses) {
        if (!access.write) continue;
        const int now = access.value;
        if ((now & kChipSelect1) && !(previous & kChipSelect1)) edges = value = 0;
        if ((now & kChipSelect1) && (previous & kClock) && !(now & kClock)) {
            ++edges;
            if (edges >= 3 && edges <= 6) value = (value << 4) | (now >> 4);
            if (edges == 6) values.push_back(value);
        }
        previous = now;
    }
    return values;
}

// A wrong echo's detail names what the host sent (the value of the
// transaction before, as the port saw it written) and what came back.
TEST(Tune, AWrongEchoNamesTheValueSentAndTheOneEchoed) {
    PexuRunner pexu;
    pexu.useBus("[cs1 device1]\nbit_error_rate = 0.05\nseed = 3\n");
    const Result r = pexu.run({"--record", pexu.path("tune.vcd"), "tune", "1", "-n", "3", "--seed", "1",
                               "--max-speed", "5", "--max-pause", "0"});
    const std::size_t at = r.out.find("failed at transaction 2 of 4: sent 0x");
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    unsigned sent = 0, echoed = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "failed at transaction 2 of 4: sent 0x%4X, echoed 0x%4X", &sent,
                          &echoed),
              2);
    // The failing transaction's frame is the last; the one before it with
    // another value is the transaction whose value should have come back.
    const std::vector<int> frames = framesSent(pexurec_test::readRecording(pexu.path("tune.vcd")));
    ASSERT_GE(frames.size(), 2u);
    int before = -1;
    for (std::size_t i = frames.size() - 1; i-- > 0;)
        if (frames[i] != frames.back()) {
            before = frames[i];
            break;
        }
    EXPECT_EQ(static_cast<int>(sent), before) << r.out;
    EXPECT_NE(echoed, sent) << r.out;
}

} // namespace
} // namespace pexu_cli_test
