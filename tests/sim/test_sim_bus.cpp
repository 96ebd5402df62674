// The core's transactions, handshake and probe against simulated devices.
#include "sim_fixture.h"

#include "bus_wire.h"
#include "port_abi.h"

#include <vector>

using namespace pexusim_test;

namespace {

int transact(int cs, int device, int endpoint, int value) {
    return PEXU_Transaction(kPort, cs, device, endpoint, value, 0, 0);
}

constexpr const char *kEveryRole = R"(
[cs2 device5]
ep2 = register initial=0x1234
ep3 = loopback from=2
ep4 = counter start=65534 step=3
ep6 = sine offset=1000 amplitude=500 period=4
ep7 = square low=10 high=20 period=4
ep8 = constant value=0xBEEF
ep10 = loopback from=8   # a write to an input is kept for loopbacks
)";

TEST_F(SimulatedBus, EachEndpointRoleAnswersItsTransactions) {
    ASSERT_TRUE(bindWith(kEveryRole));
    struct Step {
        const char *what;
        int endpoint, sent, expected;
    };
    const std::vector<Step> steps = {
        {"register before any write", 2, 0xABCD, 0x1234},
        {"loopback of the register", 3, 0, 0xABCD},
        {"register returns the last write", 2, 7, 0xABCD},
        {"loopback follows", 3, 0x1111, 7},
        {"counter first sample", 4, 0, 65534},
        {"counter wraps at 16 bits", 4, 0, 1},
        {"counter third sample", 4, 0, 4},
        {"sine at 0", 6, 0, 1000},
        {"sine at a quarter", 6, 0, 1500},
        {"sine at a half", 6, 0, 1000},
        {"sine at three quarters", 6, 0, 500},
        {"square low half", 7, 0, 10},
        {"square low half", 7, 0, 10},
        {"square high half", 7, 0, 20},
        {"square high half", 7, 0, 20},
        {"square next period", 7, 0, 10},
        {"constant ignores writes", 8, 0x5A5A, 0xBEEF},
        {"loopback of a write to a constant", 10, 0, 0x5A5A},
        {"constant after a write", 8, 0, 0xBEEF},
        {"echo before any write", 15, 0x1357, 0},
        {"echo returns the previous write", 15, 0x2468, 0x1357},
        {"unconfigured endpoint is a register", 9, 42, 0},
        {"unconfigured endpoint keeps the write", 9, 0, 42},
        {"status endpoint reads ready", 1, 0xFFFF, 0xFFFF},
        {"register before an all-ones write", 2, 0xFFFF, 7},
        {"65535 read back, not -1", 2, 0, 0xFFFF},
    };
    for (const Step &s : steps) EXPECT_EQ(transact(2, 5, s.endpoint, s.sent), s.expected) << s.what;
    const long long count = static_cast<long long>(steps.size());
    EXPECT_EQ(counter(PEXUSIM_FRAMES), count); // every transaction took one frame
    EXPECT_EQ(counter(PEXUSIM_GOOD_FRAMES), count);
    EXPECT_EQ(counter(PEXUSIM_CHECK_FAILURES), 0);
}

// A short period's values are kept, a long one's computed at each frame:
// both follow the sine over the period and start it again after it.
TEST_F(SimulatedBus, ASineOfShortOrLongPeriodRepeatsAfterItsPeriod) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = sine offset=1000 amplitude=500 period=4\n"
                         "ep3 = sine offset=1000 amplitude=500 period=4000\n"));
    for (const int period : {4, 4000}) {
        const int endpoint = period == 4 ? 2 : 3;
        std::vector<int> samples;
        for (int frame = 0; frame <= period + period / 4; ++frame)
            samples.push_back(transact(1, 1, endpoint, 0));
        const int quarter = period / 4;
        EXPECT_EQ(samples[0], 1000) << period;
        EXPECT_EQ(samples[quarter], 1500) << period;
        EXPECT_EQ(samples[2 * quarter], 1000) << period;
        EXPECT_EQ(samples[3 * quarter], 500) << period;
        EXPECT_EQ(samples[period], 1000) << period;
        EXPECT_EQ(samples[period + quarter], 1500) << period;
        EXPECT_EQ(samples[period + 1], samples[1]) << period;
    }
}

TEST_F(SimulatedBus, DevicesAreToldApartByLineAndAddress) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = constant value=101\n"
                         "[cs2 device1]\nep2 = constant value=201\n"
                         "[cs3 device1]\nep2 = constant value=301\n"
                         "[cs3 device14]\nep2 = constant value=314\n"));
    EXPECT_EQ(transact(1, 1, 2, 0), 101);
    EXPECT_EQ(transact(2, 1, 2, 0), 201);
    EXPECT_EQ(transact(3, 1, 2, 0), 301);
    EXPECT_EQ(transact(3, 14, 2, 0), 314);
    EXPECT_EQ(transact(3, 14 + 16, 2, 0), 314); // only the low nibble of the address travels
    EXPECT_EQ(transact(0, 1, 2, 0), -1);        // no chip selected: nobody answers
    EXPECT_EQ(transact(1, 2, 2, 0), -1);        // nobody at that address
}

// One frame written straight through the simulator's Out32 and Inp32, with
// any chip-select bits at once (the core selects one line only): the
// reply value, or -1 when the device's check does not match.
int frameWithChipBits(PortWriteFn out, PortReadFn in, unsigned chips, unsigned device, unsigned endpoint) {
    using namespace pexu::wire;
    auto cycle = [&](unsigned nibble, bool clock) {
        const unsigned byte = chips | (nibble << kNibbleShift);
        if (clock) out(kPort, static_cast<short>(byte | kClockBit));
        out(kPort, static_cast<short>(byte));
        return static_cast<unsigned>(replyNibbleOf(static_cast<unsigned short>(in(kPort + 1))));
    };
    cycle(0, false);
    cycle(device, true);
    cycle(endpoint, true);
    unsigned check = device ^ endpoint, value = 0;
    for (int n = 0; n < 4; ++n) { // the value sent is 0
        const unsigned reply = cycle(0, true);
        check ^= reply;
        value = (value << 4) | reply;
    }
    const unsigned deviceCheck = cycle(check, true);
    out(kPort, 0); // deselect
    return deviceCheck == check ? static_cast<int>(value) : -1;
}

TEST_F(SimulatedBus, WithSeveralChipsSelectedTheLowestLineDrivesTheStatusLines) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = constant value=0x1111\n"
                         "[cs2 device1]\nep2 = constant value=0x2222\n"
                         "[cs3 device1]\nep2 = constant value=0x3333\n"));
    const auto out = simulatorFunction<PortWriteFn>("Out32");
    const auto in = simulatorFunction<PortReadFn>("Inp32");
    using namespace pexu::wire;
    struct Case {
        unsigned chips;
        int expected;
    };
    for (const Case c :
         {Case{kChipSelect1Bit | kChipSelect2Bit, 0x1111}, Case{kChipSelect2Bit | kChipSelect3Bit, 0x2222},
          Case{kChipSelect1Bit | kChipSelect3Bit, 0x1111}, Case{kChipSelectBits, 0x1111},
          Case{kChipSelect3Bit, 0x3333}})
        EXPECT_EQ(frameWithChipBits(out, in, c.chips, 1, 2), c.expected) << "chip bits " << c.chips;
}

TEST_F(SimulatedBus, HandshakeWritesConfigurationRegistersAndRepliesWithTheirOldValue) {
    ASSERT_TRUE(bindWith("[cs1 device3]\nconfig16 = 7\n"));
    struct Step {
        int address, value, reply, registerAfter;
    };
    for (const Step s : {Step{16, 0x5A, 7, 0x5A},       // first write: the configured value
                         Step{16, 0x11, 0x5A, 0x11},    // second write reads back the first
                         Step{16 + 256, 300, 0x11, 44}, // only the low bytes travel
                         Step{0, 9, 0, 9},              // the device's DTN register
                         Step{23, 255, 0, 255}}) {
        const long long framesBefore = counter(PEXUSIM_FRAMES);
        EXPECT_EQ(PEXU_ConfigTransaction(kPort, 1, 3, s.address, s.value, 0, 0), s.reply) << s.address;
        EXPECT_EQ(configRegister(1, 3, s.address & 0xFF), s.registerAfter) << s.address;
        // Open, ready at the first poll, command, acknowledged at once.
        EXPECT_EQ(counter(PEXUSIM_FRAMES) - framesBefore, 4) << s.address;
    }
    EXPECT_EQ(configRegister(1, 3, 17), 0);                // untouched registers stay 0
    EXPECT_EQ(transact(1, 3, 0, 0xFFFF), (23 << 8) | 255); // the command endpoint keeps the last command
}

TEST_F(SimulatedBus, PresenceProbeSeesPresentDevicesOnly) {
    ASSERT_TRUE(bindWith("[cs1 device1]\n"
                         "[cs1 device2]\nfault = absent\n"
                         "[cs3 device15]\n"));
    struct Case {
        int cs, device, expected;
    };
    for (const Case c :
         {Case{1, 1, 0}, Case{3, 15, 0}, Case{1, 2, -1}, Case{1, 4, -1}, Case{2, 1, -1}, Case{0, 1, -1}})
        EXPECT_EQ(PEXU_DeviceExists(kPort, c.cs, c.device), c.expected)
            << "cs" << c.cs << " device" << c.device;
    EXPECT_EQ(lastReply(1, 2), -1); // the absent device never took part
}

TEST_F(SimulatedBus, PresenceProbeFindsNobodyOnAnEmptyBus) {
    ASSERT_TRUE(bindWith("port = 888   # and no device at all\n"));
    for (int cs = 1; cs <= 3; ++cs)
        for (int device = 0; device < 16; ++device)
            EXPECT_EQ(PEXU_DeviceExists(kPort, cs, device), -1) << "cs" << cs << " device" << device;
}

// One frame to endpoint 2 of device 1 carrying 0x4321, cycle by cycle, with
// the given check nibble; the device's check as the host samples it.
int handFrame(int checkNibble) {
    PEXU_ReadWrite(kPort, 0, 1, 0, 0);
    for (int nibble : {1, 2, 4, 3, 2, 1}) PEXU_ReadWrite(kPort, nibble, 1, 1, 0);
    const int deviceCheck = PEXU_ReadWrite(kPort, checkNibble, 1, 1, 0);
    PEXU_ReadWrite(kPort, 0, 0, 0, 0);
    return deviceCheck;
}

TEST_F(SimulatedBus, AWriteIsCommittedOnlyWhenTheHostCheckMatches) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = register initial=0x0100\n"));
    // Device 1, endpoint 2, sent 4 3 2 1, replies 0 1 0 0: check 6.
    EXPECT_EQ(handFrame(9), 6);
    EXPECT_EQ(counter(PEXUSIM_CHECK_FAILURES), 1);
    EXPECT_EQ(handFrame(6), 6); // still 0x0100: the bad frame changed nothing
    EXPECT_EQ(counter(PEXUSIM_GOOD_FRAMES), 1);
    EXPECT_EQ(transact(1, 1, 2, 0), 0x4321);
}

TEST_F(SimulatedBus, DeselectingMidFrameResetsTheDevice) {
    ASSERT_TRUE(bindWith("[cs1 device1]\nep2 = register initial=0x0100\n"));
    // Everything of a write of 0x4321 to endpoint 2 but the check nibble.
    PEXU_ReadWrite(kPort, 0, 1, 0, 0);
    for (int nibble : {1, 2, 4, 3, 2, 1}) PEXU_ReadWrite(kPort, nibble, 1, 1, 0);
    PEXU_ReadWrite(kPort, 0, 0, 0, 0);
    EXPECT_EQ(counter(PEXUSIM_FRAMES), 0);
    // The device starts the next frame afresh and never took the value.
    EXPECT_EQ(transact(1, 1, 2, 0), 0x0100);
    // A frame cut after its address: the device forgets it was addressed.
    PEXU_ReadWrite(kPort, 0, 1, 0, 0);
    PEXU_ReadWrite(kPort, 1, 1, 1, 0);
    PEXU_ReadWrite(kPort, 0, 0, 0, 0);
    EXPECT_EQ(transact(1, 1, 2, 0x0F0F), 0);
    EXPECT_EQ(transact(1, 1, 2, 0), 0x0F0F);
}

TEST_F(SimulatedBus, OnlyTheConfiguredPortIsAnswered) {
    ASSERT_TRUE(bindWith("port = 0x278\n[cs1 device1]\nep2 = constant value=0x1234\n"));
    EXPECT_EQ(PEXU_Transaction(0x278, 1, 1, 2, 0, 0, 0), 0x1234);
    // At the usual address the writes go nowhere and the lines read idle
    // (15 in every nibble), which this frame's check never matches.
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 0, 0), -1);
    EXPECT_EQ(counter(PEXUSIM_FRAMES), 1);
    const short idleStatus = 0x7F;
    EXPECT_EQ(pexu::inp32(0x278 + 1), idleStatus); // nothing selected
    EXPECT_EQ(pexu::inp32(0x278 + 2), idleStatus); // the control register is not simulated
    EXPECT_EQ(pexu::inp32(0x278), idleStatus);
}

} // namespace
