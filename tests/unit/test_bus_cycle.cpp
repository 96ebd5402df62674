#include "fake_port.h"

#include <ostream>
#include <string>

using namespace pexu_test;

namespace {

struct CycleCase {
    int nibble, cs, clock;
    std::vector<std::uint8_t> writes;
};

// GoogleTest would otherwise print the struct's bytes, padding included.
void PrintTo(const CycleCase &c, std::ostream *out) {
    *out << "nibble " << c.nibble << ", cs " << c.cs << ", clock " << c.clock;
}

class BusCycle : public FakePortTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(BusCycle, WritesSelectNibbleAndClockInOrder) {
    bind();
    const CycleCase &c = GetParam();
    PEXU_ReadWrite(kPort, c.nibble, c.cs, c.clock, 0);
    EXPECT_EQ(port.writes(), c.writes);
    for (const auto &a : port.accesses) EXPECT_EQ(a.address, a.kind == PortAccess::Write ? kPort : kPort + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BusCycle,
                         ::testing::Values(CycleCase{0, 1, 0, {0x04}}, CycleCase{0, 2, 0, {0x02}},
                                           CycleCase{0, 3, 0, {0x01}}, CycleCase{0, 0, 0, {0x00}},
                                           CycleCase{0, 4, 0, {0x00}}, CycleCase{0, -1, 0, {0x00}},
                                           CycleCase{0x1F, 0, 0, {0xF0}},      // bits above 3 ignored
                                           CycleCase{0xA, 1, 1, {0xAC, 0xA4}}, // clock high, then low
                                           CycleCase{3, 2, 7, {0x3A, 0x32}}),
                         [](const ::testing::TestParamInfo<CycleCase> &param) {
                             const CycleCase &c = param.param;
                             return "nibble" + std::to_string(c.nibble) + "_cs" +
                                    (c.cs < 0 ? "minus1" : std::to_string(c.cs)) +
                                    (c.clock ? "_clocked" : "_unclocked");
                         });

TEST_F(FakePortTest, DelayIsTheNumberOfStatusReadsBeforeTheSample) {
    bind();
    for (int delay : {-3, 0, 1, 5}) {
        port.accesses.clear();
        PEXU_ReadWrite(kPort, 0, 1, 1, delay);
        EXPECT_EQ(port.readCount(), static_cast<std::size_t>(std::max(delay, 0) + 1)) << delay;
        // Nothing is read between the two writes of a clocked cycle.
        EXPECT_EQ(port.accesses[0].kind, PortAccess::Write);
        EXPECT_EQ(port.accesses[1].kind, PortAccess::Write);
    }
}

// A library with the batch of discarded reads gets the waits of a cycle in
// one call, and the sample stays a read of its own; a library bound after
// it without one gets single reads again.
TEST_F(FakePortTest, WaitingReadsAreOneCallWhereTheLibraryBatchesThem) {
    using Calls = std::vector<std::pair<std::uint16_t, int>>;
    port.hasDiscardReads = true;
    bind();
    const std::uint16_t status = kPort + 1;
    for (int delay : {-3, 0, 1, 5}) {
        port.accesses.clear();
        port.discardCalls.clear();
        // The waits take the first bytes, so the sample is the one after.
        port.scriptedStatus.assign(static_cast<std::size_t>(std::max(delay, 0)), 0x00);
        port.scriptedStatus.push_back(statusForNibble(9));
        EXPECT_EQ(PEXU_ReadWrite(kPort, 0, 1, 1, delay), 9) << delay;
        const Calls expected = delay > 0 ? Calls{{status, delay}} : Calls{};
        EXPECT_EQ(port.discardCalls, expected) << delay;
        EXPECT_EQ(port.readCount(), 1u) << delay;
        EXPECT_EQ(port.accesses.back().kind, PortAccess::Read) << delay;
    }
    // A transaction's cycles: eight of speedfactor waits, the deselect's
    // pausefactor.
    port.discardCalls.clear();
    port.accesses.clear();
    PEXU_Transaction(kPort, 1, 1, 2, 0, 10, 50);
    Calls frame(8, {status, 10});
    frame.emplace_back(status, 50);
    Calls three;
    for (int attempt = 0; attempt < 3; ++attempt) three.insert(three.end(), frame.begin(), frame.end());
    EXPECT_EQ(port.discardCalls, three); // idle lines fail every check
    EXPECT_EQ(port.readCount(), 3u * 9u);

    PEXU_Close();
    port.hasDiscardReads = false;
    bind();
    port.discardCalls.clear();
    PEXU_ReadWrite(kPort, 0, 1, 1, 5);
    EXPECT_TRUE(port.discardCalls.empty());
    EXPECT_EQ(port.readCount(), 6u);
}

TEST_F(FakePortTest, ReplyNibbleMapsTheStatusLines) {
    bind();
    const std::vector<std::pair<std::uint8_t, int>> table = {{0x00, 2}, {0xF0, 13}, {0x70, 15}, {0x80, 0},
                                                             {0x0F, 2}, // bits 0-3 ignored
                                                             {0x40, 3}, {0x20, 6},  {0x10, 10}, {0xC0, 1}};
    for (const auto &[status, nibble] : table) {
        port.scriptedStatus = {0x00, 0x00, status}; // two waits, then the sample
        EXPECT_EQ(PEXU_ReadWrite(kPort, 0, 1, 0, 2), nibble) << int(status);
    }
    for (int nibble = 0; nibble < 16; ++nibble) {
        port.scriptedStatus = {statusForNibble(nibble)};
        EXPECT_EQ(PEXU_ReadWrite(kPort, 0, 1, 0, 0), nibble);
    }
}

TEST_F(FakePortTest, AddressesAreTheLow16BitsOfPortAndPortPlusOne) {
    port.scriptedStatus = {};
    ASSERT_EQ(PEXU_Init(0x1FFFF), 1);
    // The idle cycle of the binding: data 0x00 at 0xFFFF, one read at 0x0000.
    ASSERT_EQ(port.accesses.size(), 2u);
    EXPECT_EQ(port.accesses[0], (PortAccess{PortAccess::Write, 0xFFFF, 0x00}));
    EXPECT_EQ(port.accesses[1].kind, PortAccess::Read);
    EXPECT_EQ(port.accesses[1].address, 0x0000);
}

TEST_F(FakePortTest, UnboundCycleTouchesNoPort) {
    EXPECT_EQ(PEXU_ReadWrite(kPort, 5, 1, 1, 3), 0);
    bind();
    PEXU_Close();
    // After a close the old pointers name a released library.
    EXPECT_EQ(PEXU_ReadWrite(kPort, 5, 1, 1, 3), 0);
    EXPECT_TRUE(port.accesses.empty());
}

} // namespace
