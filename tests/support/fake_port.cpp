#include "fake_port.h"

#include "loader_stubs.h"
#include "port_abi.h"

#include <string>

namespace pexu_test {
namespace {

FakePort *current = nullptr;

short PEXU_PORTCALL fakeInp32(short address) {
    return static_cast<short>(current->read(static_cast<std::uint16_t>(address)));
}
void PEXU_PORTCALL fakeOut32(short address, short value) {
    current->write(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
}
int PEXU_PORTCALL fakeDriverOpen() { return current->driverOpen; }
void PEXU_PORTCALL fakeDiscardReads(short address, int count) {
    current->discardReads(static_cast<std::uint16_t>(address), count);
}

void *openFakeNamed(const char *) {
    ++current->opens;
    return current;
}

void *symbolOfFake(void *, const char *name) {
    const std::string n = name;
    if (n == "Inp32" && current->hasInp32) return reinterpret_cast<void *>(&fakeInp32);
    if (n == "Out32" && current->hasOut32) return reinterpret_cast<void *>(&fakeOut32);
    if (n == "IsInpOutDriverOpen" && current->driverOpen >= 0)
        return reinterpret_cast<void *>(&fakeDriverOpen);
    if (n == "pexuport_discard_reads" && current->hasDiscardReads)
        return reinterpret_cast<void *>(&fakeDiscardReads);
    return nullptr;
}
void closeFake(void *) { ++current->closes; }

constexpr pexu::Loader kFakeLoader = {oneCandidate, openFakeNamed, noText, noPath, symbolOfFake, closeFake};

constexpr std::uint8_t kChipSelectBits = 0x07;
constexpr std::uint8_t kClockBit = 0x08;

} // namespace

std::uint8_t statusForNibble(int nibble) {
    std::uint8_t s = 0;
    if (nibble & 1) s |= 0x40;
    if (!(nibble & 2)) s |= 0x80; // BUSY is inverted
    if (nibble & 4) s |= 0x20;
    if (nibble & 8) s |= 0x10;
    return s;
}

FakePort::FakePort() { current = this; }
FakePort::~FakePort() {
    if (current == this) current = nullptr;
}

const pexu::Loader &FakePort::loader() const { return kFakeLoader; }

std::vector<std::uint8_t> FakePort::writes() const {
    std::vector<std::uint8_t> out;
    for (const auto &a : accesses)
        if (a.kind == PortAccess::Write) out.push_back(a.value);
    return out;
}
std::size_t FakePort::readCount() const { return accesses.size() - writeCount(); }
std::size_t FakePort::writeCount() const { return writes().size(); }

void FakePort::write(std::uint16_t address, std::uint8_t value) {
    accesses.push_back({PortAccess::Write, address, value});
    const bool selected = (value & kChipSelectBits) != 0;
    const bool clockHigh = (value & kClockBit) != 0;
    const bool fallingEdge = clockHigh_ && !clockHigh;
    clockHigh_ = clockHigh;
    if (!selected) { // deselect resets the device mid-frame
        edges_ = 0;
        presented_ = -1;
        return;
    }
    if (!fallingEdge) return;
    const int nibble = value >> 4;
    ++edges_;
    switch (edges_) {
    case 1:
        device_ = nibble;
        sent_ = 0;
        check_ = nibble;
        break;
    case 2:
        endpoint_ = nibble;
        check_ ^= nibble;
        reply_ = answer ? answer(device_, endpoint_) : Reply{};
        if (!answer) presented_ = -1;
        break;
    case 3:
    case 4:
    case 5:
    case 6: {
        const int index = 6 - edges_; // t3 first
        sent_ = (sent_ << 4) | nibble;
        if (answer) {
            const int r = (reply_.value >> (4 * index)) & 0xF;
            presented_ = r;
            check_ ^= nibble ^ r;
        }
        break;
    }
    case 7: {
        const bool matched = nibble == check_;
        const SeenFrame frame{device_, endpoint_, sent_, nibble, matched};
        frames.push_back(frame);
        if (onFrame) onFrame(frame);
        if (answer) presented_ = reply_.corruptCheck ? (check_ ^ 0x5) : check_;
        break;
    }
    default: break;
    }
}

std::uint8_t FakePort::read(std::uint16_t address) {
    std::uint8_t status;
    if (!scriptedStatus.empty()) {
        status = scriptedStatus.front();
        scriptedStatus.pop_front();
    } else {
        status = statusForNibble(presented_ >= 0 ? presented_ : idleNibble);
    }
    accesses.push_back({PortAccess::Read, address, status});
    return status;
}

void FakePort::discardReads(std::uint16_t address, int count) {
    discardCalls.emplace_back(address, count);
    for (int i = 0; i < count && !scriptedStatus.empty(); ++i) scriptedStatus.pop_front();
}

} // namespace pexu_test
