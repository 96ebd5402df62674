#include "fake_port.h"

using namespace pexu_test;

namespace {

// Sixteen writes and 8 * (speed + 1) + pause + 1 reads per attempt.
std::size_t readsPerFrame(int speed, int pause) {
    return 8 * (std::max(speed, 0) + 1) + std::max(pause, 0) + 1;
}

TEST_F(FakePortTest, WorkedExampleFrameByteForByte) {
    bind();
    port.answer = [](int, int) { return Reply{0}; };
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 3, 5, 291, 0, 0), 0);
    const std::vector<std::uint8_t> expected = {0x04, 0x3C, 0x34, 0x5C, 0x54, 0x0C, 0x04, 0x1C,
                                                0x14, 0x2C, 0x24, 0x3C, 0x34, 0x6C, 0x64, 0x00};
    EXPECT_EQ(port.writes(), expected);
    ASSERT_EQ(port.frames.size(), 1u);
    EXPECT_EQ(port.frames[0].hostCheck, 6);
    EXPECT_TRUE(port.frames[0].checkMatched);
}

TEST_F(FakePortTest, ReceivedValueAndCountsOfOneGoodFrame) {
    bind();
    for (int reply : {0x0000, 0x1234, 0xBEEF, 0xFFFF}) {
        port.accesses.clear();
        port.answer = [reply](int, int) { return Reply{reply}; };
        EXPECT_EQ(PEXU_Transaction(kPort, 2, 7, 9, 0, 3, 4), reply); // 65535 is valid, not -1
        EXPECT_EQ(port.writeCount(), 16u);
        EXPECT_EQ(port.readCount(), readsPerFrame(3, 4));
    }
    port.accesses.clear();
    PEXU_Transaction(kPort, 2, 7, 9, 0, -2, -7); // negative factors: no waiting reads
    EXPECT_EQ(port.readCount(), readsPerFrame(0, 0));
}

TEST_F(FakePortTest, OnlyLowBitsOfAddressesAndValueTravel) {
    bind();
    port.answer = [](int, int) { return Reply{0}; };
    PEXU_Transaction(kPort, 1, 0x13, 0x25, 0x1ABCD, 0, 0);
    PEXU_Transaction(kPort, 1, 3, 5, -1, 0, 0);
    ASSERT_EQ(port.frames.size(), 2u);
    EXPECT_EQ(port.frames[0].device, 3);
    EXPECT_EQ(port.frames[0].endpoint, 5);
    EXPECT_EQ(port.frames[0].value, 0xABCD);
    EXPECT_EQ(port.frames[1].value, 0xFFFF);
}

TEST_F(FakePortTest, BadChecksAreRetriedThreeAttemptsInAll) {
    struct Case {
        int badAttempts;
        int expectedFrames;
        int expectedResult;
    };
    for (const Case c : {Case{0, 1, 0x0102}, Case{2, 3, 0x0302}, Case{3, 3, -1}, Case{5, 3, -1}}) {
        bind();
        int attempt = 0;
        port.frames.clear();
        port.answer = [&](int, int) {
            ++attempt;
            // Each attempt returns a different value: the result must come
            // from the attempt whose check matched.
            return Reply{attempt * 0x100 + 2, attempt <= c.badAttempts};
        };
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 1, 2), c.expectedResult) << c.badAttempts;
        EXPECT_EQ(port.frames.size(), static_cast<std::size_t>(c.expectedFrames));
        EXPECT_EQ(port.writeCount(), 16u * c.expectedFrames);
        EXPECT_EQ(port.readCount(), readsPerFrame(1, 2) * c.expectedFrames);
        // Every attempt ends with its deselect-and-pause cycle.
        std::size_t deselects = 0;
        for (std::uint8_t w : port.writes()) deselects += (w == 0x00);
        EXPECT_EQ(deselects, static_cast<std::size_t>(c.expectedFrames));
        PEXU_Close();
    }
}

TEST_F(FakePortTest, StuckStatusLinesPassOnlyWhenTheyEqualTheSentXor) {
    bind();
    // No device: every sample reads the same nibble r. The reply nibbles
    // cancel out of the check, so r must equal device^endpoint^t3^t2^t1^t0.
    const int device = 3, endpoint = 5, value = 0x0123; // xor = 3^5^0^1^2^3 = 6
    for (int r = 0; r < 16; ++r) {
        port.idleNibble = r;
        port.frames.clear();
        const int result = PEXU_Transaction(kPort, 1, device, endpoint, value, 0, 0);
        if (r == 6) {
            EXPECT_EQ(result, 0x6666);
            EXPECT_EQ(port.frames.size(), 1u);
        } else {
            EXPECT_EQ(result, -1) << r;
            EXPECT_EQ(port.frames.size(), 3u);
        }
    }
}

TEST_F(FakePortTest, UnboundTransactionFailsWithoutPortAccess) {
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 3, 0, 0), -1);
    EXPECT_EQ(PEXU_ConfigTransaction(kPort, 1, 1, 16, 3, 0, 0), -1);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 1), -1);
    EXPECT_TRUE(port.accesses.empty());
    EXPECT_EQ(port.opens, 0);
}

} // namespace
