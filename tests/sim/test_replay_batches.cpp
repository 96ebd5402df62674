// A batch of status reads on the replay has the effect of as many single
// reads: the same outcome, the same divergence text where the host went
// another way part-way through the batch, the same trace of the host's
// accesses, the same status after.
#include "replay.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 0x378;

// A write of value, or count status reads (each showing status, in the
// recording).
struct Access {
    bool write;
    std::uint8_t value;
    int count;
};
Access write(std::uint8_t value) { return {true, value, 1}; }
Access reads(int count, std::uint8_t status = 0) { return {false, status, count}; }

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string scratchPath(const char *name) {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder ? folder : "/tmp") + "/pexu-batches-" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + name;
}

// The simulator's own trace of the accesses, as a recording.
std::string recordingOf(const std::vector<Access> &accesses) {
    const std::string path = scratchPath("recording.vcd");
    std::remove(path.c_str());
    pexusim::LineTrace::forgetSession();
    std::uint64_t count = 0;
    {
        pexusim::LineTrace trace;
        trace.followAccesses(&count);
        EXPECT_TRUE(trace.open(path.c_str()));
        for (const Access &a : accesses)
            for (int i = 0; i < a.count; ++i)
                if (a.write)
                    trace.dataWritten(++count, a.value);
                else
                    trace.statusRead(++count, a.value);
    }
    pexusim::LineTrace::forgetSession();
    const std::string text = fileText(path);
    std::remove(path.c_str());
    return text;
}

struct Outcome {
    std::string summary, trace;
    int status = -1; // read after the host's accesses
};

// The host's accesses replayed, its reads one at a time or in batches.
Outcome replayed(const std::string &recording, const std::vector<Access> &host, bool batches) {
    std::vector<std::string> errors;
    std::unique_ptr<pexusim::RecordingStream> stream = pexusim::recordingFromText(recording, "r.vcd", errors);
    EXPECT_TRUE(stream) << (errors.empty() ? "" : errors[0]);
    if (!stream) return {};
    const std::string tracePath = scratchPath(batches ? "batches.vcd" : "single.vcd");
    std::remove(tracePath.c_str());
    pexusim::forgetReplaySession();
    pexusim::LineTrace::forgetSession();
    Outcome outcome;
    {
        pexusim::Replay replay(kPort, std::move(stream));
        EXPECT_TRUE(replay.trace().open(tracePath.c_str()));
        for (const Access &a : host) {
            if (a.write) {
                replay.write(kPort, a.value);
            } else if (batches) {
                int count = a.count;
                replay.discardReads(kPort + 1, count);
                EXPECT_LE(count, 0);
            } else {
                for (int i = 0; i < a.count; ++i) replay.read(kPort + 1);
            }
        }
        outcome.status = replay.read(kPort + 1);
        outcome.summary = replay.summary();
    }
    outcome.trace = fileText(tracePath);
    std::remove(tracePath.c_str());
    pexusim::forgetReplaySession();
    pexusim::LineTrace::forgetSession();
    return outcome;
}

TEST(ReplayBatches, ABatchOfReadsIsAsManySingleReadsWhereverItEndsOrDiverges) {
    // The device's reply changes at the 5th read after the first write.
    const std::vector<Access> recorded = {write(0x04),    reads(4, 0x78), reads(4, 0x80), write(0x0C),
                                          reads(6, 0x80), write(0x00),    reads(3, 0x78)};
    const std::string recording = recordingOf(recorded);
    const struct {
        const char *what;
        std::vector<Access> host;
        const char *summaryHas;
    } cases[] = {
        {"as recorded, reads batched across the reply's change",
         {write(0x04), reads(8), write(0x0C), reads(6), write(0x00), reads(2)},
         "matched to the end"},
        {"batches cut anywhere, one read alone",
         {write(0x04), reads(1), reads(3), reads(4), write(0x0C), reads(6), write(0x00), reads(2)},
         "matched to the end"},
        {"a batch running over the recorded write",
         {write(0x04), reads(12), write(0x0C)},
         "first divergence at port access 10"},
        {"a batch running past the recording's end",
         {write(0x04), reads(8), write(0x0C), reads(6), write(0x00), reads(40)},
         "matched to the end"},
        {"a batch at the binding's first access",
         {reads(3), write(0x04)},
         "first divergence at port access 1"},
        {"an empty batch and a negative one", {write(0x04), reads(0), reads(-2), reads(6)}, "match so far"},
    };
    for (const auto &c : cases) {
        const Outcome single = replayed(recording, c.host, false);
        const Outcome batched = replayed(recording, c.host, true);
        EXPECT_NE(single.summary.find(c.summaryHas), std::string::npos) << c.what << ": " << single.summary;
        EXPECT_EQ(batched.summary, single.summary) << c.what;
        EXPECT_EQ(batched.status, single.status) << c.what;
        EXPECT_EQ(batched.trace, single.trace) << c.what;
        EXPECT_FALSE(single.trace.empty()) << c.what;
    }
}

} // namespace
