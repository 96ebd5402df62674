// Limits of the protocol under noise on the reply lines, measured on the
// simulated bus (docs/simulated-bus.md quotes this test's printed figures):
//  - the device commits a write only when the host's check equals its own,
//    and the host accepts a frame when the check it samples equals its own,
//    so a noisy reply can make the host accept a write the device dropped;
//  - a configuration command whose frame the host rejects after the device
//    ran it is sent again and runs twice, so the reply byte is the value
//    just written instead of the register's previous value; one whose
//    frame the host accepts while the device dropped it is never
//    acknowledged, and the handshake fails after its 10000 readings.
// Nothing here changes the bus traffic: these are what it allows.
#include "sim_fixture.h"

#include <cstdio>
#include <string>

using namespace pexusim_test;

namespace {

std::string noisyDevice(double rate, const char *more) {
    char description[256];
    std::snprintf(description, sizeof description, "[cs1 device1]\nbit_error_rate = %g\nseed = 2024\n%s",
                  rate, more);
    return description;
}

struct WriteFigures {
    int accepted = 0, failed = 0, dropped = 0;
};

class ProtocolLimits : public SimulatedBus {
protected:
    // Writes distinct values to a register; after each accepted one the
    // value the device holds is read back exactly, through a loopback
    // endpoint and the value the device meant to send (noise acts after).
    WriteFigures measureWrites(int writes) {
        WriteFigures figures;
        for (int i = 0; i < writes; ++i) {
            const int value = (i * 7919 + 1) & 0xFFFF;
            if (PEXU_Transaction(kPort, 1, 1, 2, value, 0, 0) == -1) {
                ++figures.failed;
                continue;
            }
            ++figures.accepted;
            PEXU_Transaction(kPort, 1, 1, 3, 0, 0, 0);
            if (lastReply(1, 1) != value) ++figures.dropped;
        }
        return figures;
    }
};

TEST_F(ProtocolLimits, UnderReplyNoiseTheHostCanAcceptAWriteTheDeviceDropped) {
    struct Case {
        double rate;
        int writes;
    };
    for (const Case c : {Case{0, 2000}, Case{0.001, 200000}, Case{0.01, 200000}, Case{0.05, 200000}}) {
        ASSERT_TRUE(bindWith(noisyDevice(c.rate, "ep3 = loopback from=2\n").c_str()));
        const WriteFigures f = measureWrites(c.writes);
        std::printf(
            "bit-error rate %g: %d writes, %d accepted by the host, %d failed (-1), %d of the accepted "
            "dropped by the device\n",
            c.rate, c.writes, f.accepted, f.failed, f.dropped);
        EXPECT_EQ(f.accepted + f.failed, c.writes);
        if (c.rate == 0) {
            EXPECT_EQ(f.dropped, 0);
            EXPECT_EQ(f.failed, 0);
        } else if (c.rate >= 0.01) {
            EXPECT_GT(f.dropped, 0) << c.rate; // the limit exists
        }
        EXPECT_LT(f.dropped, f.accepted / 10) << c.rate; // and stays a limit, not the rule
    }
}

TEST_F(ProtocolLimits, UnderReplyNoiseARepeatedCommandRunsTwice) {
    constexpr int kHandshakes = 20000;
    // Not 0.05: there a quarter of the commands is dropped by the device
    // and each such handshake waits out its 10000 readings.
    for (double rate : {0.001, 0.01}) {
        ASSERT_TRUE(bindWith(noisyDevice(rate, "").c_str()));
        int right = 0, twice = 0, failed = 0, otherwise = 0, registerWrong = 0;
        const long long unseenBefore = counter(PEXUSIM_UNSEEN_ERRORS);
        for (int i = 0; i < kHandshakes; ++i) {
            const int previous = configRegister(1, 1, 16);
            const int value = (previous + 1 + i % 7) & 0xFF; // never the previous value
            const int reply = PEXU_ConfigTransaction(kPort, 1, 1, 16, value, 0, 0);
            if (reply == -1) {
                ++failed;
                continue;
            }
            if (configRegister(1, 1, 16) != value) ++registerWrong;
            if (reply == previous)
                ++right;
            else if (reply == value)
                ++twice;
            else
                ++otherwise;
        }
        const long long unseen = counter(PEXUSIM_UNSEEN_ERRORS) - unseenBefore;
        std::printf(
            "bit-error rate %g: %d handshakes, %d replies with the previous value, %d with the value just "
            "written (the command ran twice, %.2f %%), %d failed (-1), %d other replies, %lld unseen "
            "error patterns, %d registers left wrong\n",
            rate, kHandshakes, right, twice, 100.0 * twice / kHandshakes, failed, otherwise, unseen,
            registerWrong);
        EXPECT_EQ(registerWrong, 0) << rate; // the register value is right
        EXPECT_GT(twice, 0) << rate;
        EXPECT_GT(right, twice) << rate;
        // Any other reply is an error the check could not see.
        if (otherwise > 0) {
            EXPECT_GT(unseen, 0) << rate;
        }
    }
}

} // namespace
