// An in-process port for the bus tests: records every port access in order
// and answers status reads like a device on the bus would, or from a script.
// It is bound through a replaced loader table, so the core's real binding
// code runs against it.
#ifndef PEXU_TEST_FAKE_PORT_H
#define PEXU_TEST_FAKE_PORT_H

#include "loader.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace pexu_test {

struct PortAccess {
    enum Kind { Write, Read } kind;
    std::uint16_t address;
    std::uint8_t value; // byte written, or status byte returned
    bool operator==(const PortAccess &o) const {
        return kind == o.kind && address == o.address && value == o.value;
    }
};

// What a device puts on the lines for one frame.
struct Reply {
    int value = 0;             // 16-bit value sent back in r3..r0
    bool corruptCheck = false; // present a wrong check nibble
};

// One frame as the device saw it, reported after the check nibble.
struct SeenFrame {
    int device, endpoint, value, hostCheck;
    bool checkMatched;
};

std::uint8_t statusForNibble(int nibble);

class FakePort {
public:
    FakePort();
    ~FakePort();

    // Device behaviour: called once per frame when device and endpoint are
    // known. Without it the lines stay idle (every sample reads idleNibble).
    std::function<Reply(int device, int endpoint)> answer;
    std::function<void(const SeenFrame &)> onFrame;
    int idleNibble = 15;
    // Status bytes returned by the next reads, before any device behaviour.
    std::deque<std::uint8_t> scriptedStatus;

    std::vector<PortAccess> accesses;
    std::vector<SeenFrame> frames;

    std::vector<std::uint8_t> writes() const;
    std::size_t readCount() const;
    std::size_t writeCount() const;

    // Loader table that hands out this port.
    bool hasInp32 = true;
    bool hasOut32 = true;
    int driverOpen = -1; // -1: no IsInpOutDriverOpen export; 0/1: its answer
    bool hasDiscardReads = false;
    // Each call of the batch of discarded reads: its address and count. The
    // reads it stands for take scripted status bytes but are not accesses.
    std::vector<std::pair<std::uint16_t, int>> discardCalls;
    int opens = 0;
    int closes = 0;
    const pexu::Loader &loader() const;

    void write(std::uint16_t address, std::uint8_t value);
    std::uint8_t read(std::uint16_t address);
    void discardReads(std::uint16_t address, int count);

private:
    int edges_ = 0;
    bool clockHigh_ = false;
    int device_ = 0, endpoint_ = 0, sent_ = 0, check_ = 0;
    Reply reply_;
    int presented_ = -1; // nibble on the lines, -1 for idle
};

} // namespace pexu_test

#include <gtest/gtest.h>

#include "module_state.h"
#include "pexu.h"

namespace pexu_test {

// A test with the fake port installed as the only loadable port library.
class FakePortTest : public ::testing::Test {
protected:
    static constexpr int kPort = 888;
    FakePort port;

    void SetUp() override { pexu::replaceLoader(&port.loader()); }
    void TearDown() override {
        PEXU_Close();
        pexu::replaceLoader(nullptr);
    }
    // Bind and forget the idle cycle, so the log starts with the test's own
    // traffic.
    void bind() {
        ASSERT_EQ(PEXU_Init(kPort), 1);
        port.accesses.clear();
    }
};

} // namespace pexu_test

#endif /* PEXU_TEST_FAKE_PORT_H */
