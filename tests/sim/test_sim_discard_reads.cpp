// The simulator's batch of discarded reads against the reads it stands for:
// the same traffic driven once with single Inp32 calls and once with
// pexuport_discard_reads, each on a freshly loaded simulator, must leave the
// same lines, the same counters and the same trace, byte for byte.
#include "replay_session.h"
#include "sim_fixture.h"

#include "bus_wire.h"
#include "port_abi.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace pexusim_test;

namespace {

constexpr short kData = kPort;
constexpr short kStatus = kPort + 1;
constexpr short kControl = kPort + 2;

// The port as a script drives it; how its waits are made is the difference
// under test.
class Driver {
public:
    Driver(const LoadedSimulator &simulator, bool batched)
        : out_(simulator.function<PortWriteFn>("Out32")), in_(simulator.function<PortReadFn>("Inp32")),
          discard_(simulator.function<PortDiscardReadsFn>("pexuport_discard_reads")), batched_(batched) {}

    void write(unsigned byte) { out_(kData, static_cast<short>(byte)); }
    void wait(short address, int count) {
        if (batched_) return discard_(address, count);
        for (int i = 0; i < count; ++i) in_(address);
    }
    // A status read whose value counts, as the host samples a cycle.
    void sample() { samples.push_back(in_(kStatus)); }

    // The core's cycle: select and nibble, a clock pulse when asked, the
    // waits, the sample.
    void cycle(unsigned chips, unsigned nibble, bool clock, int delay) {
        using namespace pexu::wire;
        const unsigned byte = dataByte(chips, nibble);
        if (clock) write(byte | kClockBit);
        write(byte);
        wait(kStatus, delay);
        sample();
    }
    // A frame of the core's shape, sending value; the check is the one the
    // core sends when the replies are as sampled.
    void frame(unsigned device, unsigned endpoint, unsigned value, int speed, int pause) {
        using namespace pexu::wire;
        const unsigned chips = kChipSelect1Bit;
        cycle(chips, 0, false, speed);
        cycle(chips, device, true, speed);
        cycle(chips, endpoint, true, speed);
        unsigned check = device ^ endpoint;
        for (int index = 3; index >= 0; --index) {
            const unsigned sent = (value >> (4 * index)) & kNibbleMask;
            cycle(chips, sent, true, speed);
            check ^= sent ^ static_cast<unsigned>(replyNibbleOf(static_cast<unsigned short>(samples.back())));
        }
        cycle(chips, check, true, speed);
        cycle(0, 0, false, pause);
    }

    std::vector<short> samples;

private:
    PortWriteFn out_;
    PortReadFn in_;
    PortDiscardReadsFn discard_;
    bool batched_;
};

// What a run leaves behind.
struct Outcome {
    std::vector<short> samples;
    std::array<long long, 6> counters{};
    std::string trace;
    std::string summary;
    int replayState = 0;
    long long divergence = 0; // the access a replay diverged at
};

using Script = std::function<void(Driver &)>;

struct ScriptCase {
    const char *what;
    const char *description; // null: the built-in bus
    Script script;
    int counter;        // one counter the script must move, to show it did what it says
    long long expected; // its count, or at least this for the noise
};

constexpr const char *kSessions[] = {"PEXU_SIM_TRACE_SESSION", "PEXU_SIM_REPLAY_SESSION"};

class DiscardReads : public SimulatedBus {
protected:
    void TearDown() override {
        SimulatedBus::TearDown();
        setVariable(PEXUSIM_REPLAY_VARIABLE, "");
        for (const char *session : kSessions) setVariable(session, "");
    }

    // The script on a simulator loaded for it alone: its first access
    // loads the bus (or the replay), and unloading it ends the trace,
    // written to the file named by tag.
    Outcome run(const char *description, const Script &script, bool batched, const std::string &tag) {
        for (const char *session : kSessions) setVariable(session, "");
        setVariable(PEXUSIM_CONFIG_VARIABLE, description ? writeFile(testFile(".conf"), description) : "");
        const std::string trace = traceOf(tag);
        setVariable(PEXUSIM_TRACE_VARIABLE, trace);
        Outcome outcome;
        {
            const LoadedSimulator simulator;
            Driver driver(simulator, batched);
            script(driver);
            outcome.samples = driver.samples;
            const auto counter = simulator.function<decltype(&pexusim_counter)>("pexusim_counter");
            for (int which = PEXUSIM_PORT_ACCESSES; which <= PEXUSIM_UNSEEN_ERRORS; ++which)
                outcome.counters[static_cast<std::size_t>(which)] = counter(which);
            char line[256];
            simulator.function<decltype(&pexusim_summary)>("pexusim_summary")(line, sizeof line);
            outcome.summary = line;
            outcome.replayState = simulator.function<decltype(&pexusim_replay_state)>("pexusim_replay_state")(
                &outcome.divergence, nullptr);
        }
        outcome.trace = fileText(trace);
        return outcome;
    }
    std::string traceOf(const std::string &tag) const { return testFile(("." + tag + ".vcd").c_str()); }

    // The script made with single reads and with batches: the same outcome,
    // returned.
    Outcome expectTheSame(const char *what, const char *description, const Script &script) {
        const Outcome single = run(description, script, false, "single");
        const Outcome batched = run(description, script, true, "batched");
        EXPECT_EQ(batched.samples, single.samples) << what;
        EXPECT_EQ(batched.counters, single.counters) << what;
        EXPECT_EQ(batched.trace, single.trace) << what;
        EXPECT_EQ(batched.summary, single.summary) << what;
        EXPECT_EQ(batched.replayState, single.replayState) << what;
        EXPECT_EQ(batched.divergence, single.divergence) << what;
        EXPECT_FALSE(single.trace.empty()) << what;
        return single;
    }
};

void builtInFrames(Driver &d) {
    d.frame(1, 2, 0xBEEF, 10, 50); // the register takes 0xBEEF
    d.frame(1, 3, 0, 10, 50);      // the loopback gives it back
    d.frame(1, 4, 0, 0, 0);
    d.frame(1, 5, 0x1234, 1, 1);
    d.frame(1, 2, 0, 100000, 3);
}

TEST_F(DiscardReads, AreTheReadsTheyStandFor) {
    const char *latency3 = "[cs1 device1]\nep7 = constant value=0x1234\nlatency = 3\n";
    const std::vector<ScriptCase> cases = {
        {"frames of the built-in bus", nullptr, builtInFrames, PEXUSIM_GOOD_FRAMES, 5},
        {"a device with latency 3, too few, just enough and more waits", latency3,
         [](Driver &d) {
             d.frame(1, 7, 0, 2, 50); // fails its check
             d.frame(1, 7, 0, 3, 50);
             d.frame(1, 7, 0, 5, 0);
         },
         PEXUSIM_CHECK_FAILURES, 1},
        {"a noisy device draws its noise for every read", "[cs1 device1]\nbit_error_rate = 0.05\nseed = 7\n",
         [](Driver &d) {
             for (int i = 0; i < 40; ++i) d.frame(1, 4, static_cast<unsigned>(i), 10, 50);
         },
         PEXUSIM_CORRUPTED_FRAMES, 1},
        {"an absent device", "[cs1 device1]\nfault = absent\n[cs1 device2]\n",
         [](Driver &d) {
             d.frame(1, 2, 0x5A5A, 10, 50);
             d.frame(2, 2, 0x5A5A, 10, 50);
         },
         PEXUSIM_CHECK_FAILURES, 1},
        {"reads of other addresses, and no count", latency3,
         [](Driver &d) {
             d.wait(kStatus, 7); // before any write: this loads the bus
             d.sample();
             d.cycle(pexu::wire::kChipSelect1Bit, 0, false, 0);
             d.cycle(pexu::wire::kChipSelect1Bit, 1, true, 0);
             d.cycle(pexu::wire::kChipSelect1Bit, 7, true, 0);
             // After an edge the reads elsewhere are no step of the latency.
             d.write(pexu::wire::kChipSelect1Bit | pexu::wire::kClockBit);
             d.write(pexu::wire::kChipSelect1Bit);
             for (short address : {kControl, kData, short(0x279)}) d.wait(address, 1000);
             d.sample();
             d.wait(kStatus, 1);
             d.sample();
             d.wait(kStatus, 0);
             d.wait(kStatus, -4);
             d.wait(kControl, 1);
             d.sample();
             d.wait(kStatus, 1);
             d.sample();
             d.cycle(0, 0, false, 20);
         },
         PEXUSIM_PORT_ACCESSES, 7 + 1 + 2 + 3 + 3 + 2 + 3000 + 1 + 2 + 2 + 2 + 22},
    };
    for (const ScriptCase &c : cases) {
        const Outcome single = expectTheSame(c.what, c.description, c.script);
        const long long moved = single.counters[static_cast<std::size_t>(c.counter)];
        if (c.counter == PEXUSIM_CORRUPTED_FRAMES)
            EXPECT_GE(moved, c.expected) << c.what;
        else
            EXPECT_EQ(moved, c.expected) << c.what;
    }
}

// A replay answers each read of a batch as it answers single reads: to the
// end of the recording, and to the same access where the host went
// another way.
TEST_F(DiscardReads, AreTheReadsTheyStandForInAReplay) {
    const Outcome recorded = run(nullptr, builtInFrames, false, "recording");
    ASSERT_EQ(recorded.counters[PEXUSIM_GOOD_FRAMES], 5);
    setVariable(PEXUSIM_REPLAY_VARIABLE, traceOf("recording"));
    expectTheSame("the recorded traffic", nullptr, builtInFrames);
    const Script fewerWaits = [](Driver &d) {
        d.frame(1, 2, 0xBEEF, 10, 50);
        d.frame(1, 3, 0, 9, 50);
    };
    expectTheSame("fewer waits than recorded", nullptr, fewerWaits);
    const Outcome matched = run(nullptr, builtInFrames, true, "matched");
    EXPECT_EQ(matched.replayState, PEXUSIM_REPLAY_MATCHED);
    EXPECT_EQ(matched.samples, recorded.samples);
    const Outcome diverged = run(nullptr, fewerWaits, true, "diverged");
    EXPECT_EQ(diverged.replayState, PEXUSIM_REPLAY_DIVERGED);
    EXPECT_GT(diverged.divergence, 0);
}

} // namespace
