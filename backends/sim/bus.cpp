#include "bus.h"

#include "wire.h"

namespace pexusim {
namespace {

constexpr int kDeviceCheckSlot = 4;
// Past the check cycle: later edges belong to no frame until a deselect.
constexpr int kAfterFrame = kCheckEdge + 1;

} // namespace

Bus::Bus(const BusDescription &description)
    : port_(description.port), dataAddress_(static_cast<std::uint16_t>(description.port)),
      statusAddress_(static_cast<std::uint16_t>(description.port + 1)) {
    devices_.reserve(description.devices.size()); // the lines keep pointers into it
    for (const DeviceDescription &d : description.devices) {
        devices_.emplace_back(d);
        lines_[static_cast<std::size_t>(d.line - 1)].byAddress[static_cast<std::size_t>(d.address)] =
            &devices_.back();
    }
}

const Device *Bus::device(int line, int address) const {
    if (line < 1 || line > kChipLines || address < 0 || address >= kDevicesPerLine) return nullptr;
    return lines_[static_cast<std::size_t>(line - 1)].byAddress[static_cast<std::size_t>(address)];
}

void Bus::write(std::uint16_t address, std::uint8_t value) {
    ++counters_.portAccesses;
    if (address != dataAddress_) return;
    endCycle();
    const bool clockHigh = (value & kClockBit) != 0;
    const bool fallingEdge = clockHigh_ && !clockHigh;
    clockHigh_ = clockHigh;
    const int nibble = static_cast<int>((value >> kNibbleShift) & kNibbleMask);
    if (fallingEdge) readsSinceEdge_ = 0;
    selectLines(value, fallingEdge, nibble);
    watchWrite((value & (kChipSelect1Bit | kChipSelect2Bit | kChipSelect3Bit)) != 0, fallingEdge, nibble);
    trace_.dataWritten(counters_.portAccesses, value);
}

void Bus::selectLines(unsigned data, bool fallingEdge, int nibble) {
    for (int l = 1; l <= kChipLines; ++l) {
        ChipLine &line = lines_[static_cast<std::size_t>(l - 1)];
        if (!(data & chipSelectBit(l))) {
            // Deselecting resets the chip, also in the middle of a frame.
            if (line.addressed) line.addressed->reset();
            line.selected = false;
            line.edges = 0;
            line.addressed = nullptr;
            continue;
        }
        line.selected = true;
        if (!fallingEdge) continue;
        ++line.edges;
        if (line.edges == kDeviceEdge) {
            Device *named = line.byAddress[static_cast<std::size_t>(nibble)];
            line.addressed = (named && !named->absent()) ? named : nullptr;
        }
        if (line.addressed) line.addressed->fallingEdge(line.edges, nibble);
    }
}

void Bus::watchWrite(bool anySelected, bool fallingEdge, int nibble) {
    if (!anySelected) {
        watch_.position = 0;
    } else if (fallingEdge && watch_.position < kAfterFrame) {
        ++watch_.position;
        if (watch_.position == kCheckEdge) watch_.hostCheck = nibble;
    }
    watch_.cyclePosition = watch_.position;
    watch_.readInCycle = false;
}

// The host samples the last status read before its next data write.
void Bus::endCycle() {
    if (!watch_.readInCycle) return;
    const int position = watch_.cyclePosition;
    if (position < kFirstValueEdge || position > kCheckEdge) return;
    const std::size_t slot = static_cast<std::size_t>(position - kFirstValueEdge);
    watch_.seen[slot] = watch_.lastSeen;
    watch_.meant[slot] = watch_.lastMeant;
    if (position == kCheckEdge) judgeFrame();
}

// The host accepts the frame when the device's check as sampled equals the
// check it sent. Its check covers the reply nibbles as sampled, so an error
// e_i on r_i and e_k on the device's check pass unseen exactly when e_k is
// the exclusive or of the e_i.
void Bus::judgeFrame() {
    ++counters_.frames;
    if (watch_.seen[kDeviceCheckSlot] == watch_.hostCheck) ++counters_.goodFrames;
    else ++counters_.checkFailures;
    int anyValueError = 0, valueErrorSum = 0;
    for (int slot = 0; slot < kDeviceCheckSlot; ++slot) {
        const int error = watch_.seen[static_cast<std::size_t>(slot)] ^ watch_.meant[static_cast<std::size_t>(slot)];
        anyValueError |= error;
        valueErrorSum ^= error;
    }
    const int checkError = watch_.seen[kDeviceCheckSlot] ^ watch_.meant[kDeviceCheckSlot];
    if (anyValueError || checkError) ++counters_.corruptedFrames;
    if (anyValueError && checkError == valueErrorSum) ++counters_.unseenErrors;
    watch_.position = kAfterFrame;
}

// With several chips selected at once the lowest-numbered line wins.
Device *Bus::driver() const {
    for (const ChipLine &line : lines_)
        if (line.selected && line.addressed) return line.addressed;
    return nullptr;
}

std::uint8_t Bus::read(std::uint16_t address) {
    ++counters_.portAccesses;
    if (address != statusAddress_) return kIdleStatus;
    std::uint8_t status = kIdleStatus;
    int meant = kIdleNibble;
    if (Device *device = driver()) {
        const int onLines = device->linesNibble(readsSinceEdge_);
        const int intended = device->intendedNibble();
        if (onLines >= 0) status = statusForNibble(onLines);
        if (intended >= 0) meant = intended;
        if (device->noisy()) status = device->addNoise(status);
    }
    ++readsSinceEdge_;
    watch_.lastSeen = nibbleFromStatus(status);
    watch_.lastMeant = meant;
    watch_.readInCycle = true;
    trace_.statusRead(counters_.portAccesses, status);
    return status;
}

} // namespace pexusim
