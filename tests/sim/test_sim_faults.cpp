// Faults of simulated devices as the core meets them: handshakes that never
// finish, replies slower than the bus timing, and noisy status lines.
#include "sim_fixture.h"

#include "bus_wire.h"
#include "port_abi.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace pexusim_test;

namespace {

TEST_F(SimulatedBus, HandshakeGivesUpOnDevicesThatNeverGetReadyOrNeverAcknowledge) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nfault = never-ready\nconfig16 = 9\n"
                         "[cs1 device2]\nfault = never-ack\nconfig16 = 9\n"));
    struct Case {
        const char *what;
        int device;
        long long frames;
    };
    for (const Case c : {Case{"never ready: open, 10000 polls", 1, 1 + 10000},
                         Case{"never acknowledging: open, poll, command, 10000 readings and one more", 2,
                              1 + 1 + 1 + 10000 + 1}}) {
        const long long before = counter(PEXUSIM_FRAMES);
        EXPECT_EQ(PEXU_ConfigTransaction(kPort, 1, c.device, 16, 5, 0, 0), -1) << c.what;
        EXPECT_EQ(counter(PEXUSIM_FRAMES) - before, c.frames) << c.what;
        EXPECT_EQ(configRegister(1, c.device, 16), 9) << c.what; // the command never took effect
    }
    EXPECT_EQ(counter(PEXUSIM_CHECK_FAILURES), 0); // every frame was good; the device just never answered
}

TEST_F(SimulatedBus, ReplyLatencyNeedsAsManyWaitingReadsPerCycle) {
    for (int latency : {1, 4, 25}) {
        const std::string description =
            "[cs1 device1]\nep7 = constant value=0x1234\nlatency = " + std::to_string(latency) + "\n";
        ASSERT_TRUE(bindWith(description.c_str()));
        // One read too few: every cycle samples the nibble before. The check
        // of this frame (device 1, endpoint 7, value 0, reply 0x1234) is 2,
        // and such a shifted frame could only pass with a check of 15.
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 7, 0, latency - 1, 0), -1) << latency;
        EXPECT_EQ(counter(PEXUSIM_CHECK_FAILURES), 3) << latency;
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 7, 0, latency, 0), 0x1234) << latency;
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 7, 0, latency + 3, 0), 0x1234) << latency;
        EXPECT_EQ(counter(PEXUSIM_GOOD_FRAMES), 2) << latency;
    }
    // The presence probe waits 10 reads per cycle whatever the settings.
    ASSERT_TRUE(bindWith("[cs1 device1]\nlatency = 10\n[cs1 device2]\nlatency = 11\n"));
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 1), 0);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 2), -1);
}

// The latency counts the status reads since the clock fell, whichever
// device drove the lines then: when a deselect hands the lines to a slower
// device on another chip line, the read already made counts towards its
// latency.
TEST_F(SimulatedBus, LatencyCountsTheReadsSinceTheEdgeAcrossAChangeOfDriver) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = constant value=0x1111\n"
                         "[cs2 device1]\nep2 = constant value=0x2522\nlatency = 3\n"));
    const auto out = simulatorFunction<PortWriteFn>("Out32");
    const auto in = simulatorFunction<PortReadFn>("Inp32");
    using namespace pexu::wire;
    const unsigned both = kChipSelect1Bit | kChipSelect2Bit;
    auto write = [&](unsigned chips, unsigned nibble, bool clock) {
        const unsigned byte = chips | (nibble << kNibbleShift);
        if (clock) out(kPort, static_cast<short>(byte | kClockBit));
        out(kPort, static_cast<short>(byte));
    };
    auto nibble = [&] { return replyNibbleOf(static_cast<unsigned short>(in(kPort + 1))); };
    write(both, 0, false);
    write(both, 1, true); // both devices addressed
    write(both, 2, true); // endpoint 2
    write(both, 0, true); // t3: line 1's device shows r3 = 1 at once, line 2's after 3 reads
    EXPECT_EQ(nibble(), 1);
    write(kChipSelect2Bit, 0, false); // line 1 deselected, no edge: line 2's device drives
    for (int expected : {15, 15, 2, 2}) EXPECT_EQ(nibble(), expected); // reads 2 to 5 since the edge
    write(kChipSelect2Bit, 0, true); // t2: the count starts again, r2 = 5 shows at the fourth read
    for (int expected : {2, 2, 2, 5, 5}) EXPECT_EQ(nibble(), expected);
    write(0, 0, false);
}

// Chance that independent flips with probability p on the 20 sampled reply
// lines of a frame (r3..r0 and the device's check) change anything, and
// that they change the value in a way the check cannot see: for each of the
// four bit positions the five flips there must have even parity, and not
// all twenty may be clear.
double corruptedFrameChance(double p) { return 1 - std::pow(1 - p, 20); }
double unseenErrorChance(double p) {
    return std::pow((1 + std::pow(1 - 2 * p, 5)) / 2, 4) - std::pow(1 - p, 20);
}

// Within five standard deviations of the binomial expectation; the seed
// makes the run repeatable, the bound keeps a change of seed honest.
void expectNear(double observed, double trials, double chance, const char *what) {
    const double expected = trials * chance;
    const double deviation = std::sqrt(trials * chance * (1 - chance));
    EXPECT_NEAR(observed, expected, 5 * deviation) << what;
}

TEST_F(SimulatedBus, NoiseIsRetriedAndOnlyErrorsTheCheckCannotSeeGetThrough) {
    constexpr int kTransactions = 20000;
    for (double rate : {0.01, 0.05}) {
        char description[200];
        std::snprintf(description, sizeof description,
                      "[cs1 device1]\nep4 = counter start=0 step=4099\nbit_error_rate = %g\nseed = 12345\n",
                      rate);
        ASSERT_TRUE(bindWith(description));
        int failed = 0, wrong = 0;
        for (int i = 0; i < kTransactions; ++i) {
            const long long unseenBefore = counter(PEXUSIM_UNSEEN_ERRORS);
            const int result = PEXU_Transaction(kPort, 1, 1, 4, 0, 0, 0);
            const long long unseen = counter(PEXUSIM_UNSEEN_ERRORS) - unseenBefore;
            if (result == -1) {
                ++failed;
                EXPECT_EQ(unseen, 0) << "a frame with an unseen error is accepted";
                continue;
            }
            const bool differs = result != lastReply(1, 1);
            wrong += differs ? 1 : 0;
            // A wrong value gets through exactly when the accepted frame's
            // error pattern is one the check cannot see.
            EXPECT_EQ(differs, unseen == 1) << "transaction " << i << " at rate " << rate;
        }
        const long long frames = counter(PEXUSIM_FRAMES);
        const long long unseen = counter(PEXUSIM_UNSEEN_ERRORS);
        std::printf(
            "noise at bit-error rate %g: %d transactions, %lld frames (%lld retries), %d results -1, "
            "%lld corrupted frames (expected %.0f), %d accepted wrong values, %lld unseen error patterns "
            "(expected %.1f)\n",
            rate, kTransactions, frames, frames - kTransactions, failed, counter(PEXUSIM_CORRUPTED_FRAMES),
            frames * corruptedFrameChance(rate), wrong, unseen, frames * unseenErrorChance(rate));
        EXPECT_GT(frames, kTransactions) << "noise must cost retries";
        EXPECT_GT(failed, 0) << "three bad frames in a row must happen";
        EXPECT_EQ(wrong, unseen);
        expectNear(static_cast<double>(counter(PEXUSIM_CORRUPTED_FRAMES)), static_cast<double>(frames),
                   corruptedFrameChance(rate), "corrupted frames");
        expectNear(static_cast<double>(unseen), static_cast<double>(frames), unseenErrorChance(rate),
                   "unseen error patterns");
    }
}

TEST_F(SimulatedBus, NoiseRepeatsWithItsSeed) {
    const char *description = "[cs1 device1]\nep4 = counter step=77\nbit_error_rate = 0.05\nseed = 99\n";
    std::string first, second;
    for (std::string *results : {&first, &second}) {
        ASSERT_TRUE(bindWith(description)); // a fresh simulator each time
        for (int i = 0; i < 500; ++i)
            *results += std::to_string(PEXU_Transaction(kPort, 1, 1, 4, 0, 0, 0)) + " ";
    }
    EXPECT_EQ(first, second);
    ASSERT_TRUE(bindWith("[cs1 device1]\nep4 = counter step=77\nbit_error_rate = 0.05\nseed = 100\n"));
    std::string other;
    for (int i = 0; i < 500; ++i) other += std::to_string(PEXU_Transaction(kPort, 1, 1, 4, 0, 0, 0)) + " ";
    EXPECT_NE(first, other);
}

} // namespace
