#include "bus.h"

#include "wire.h"

#include <cstring>

namespace pexusim {
namespace {

// Past the check cycle: later edges belong to no frame until a deselect.
constexpr int kAfterFrame = kCheckEdge + 1;

} // namespace

Bus::Bus(const BusDescription &description)
    : dataAddress_(static_cast<std::uint16_t>(description.port)),
      statusAddress_(static_cast<std::uint16_t>(description.port + 1)), port_(description.port) {
    trace_.followAccesses(&counters_.portAccesses);
    devices_.reserve(description.devices.size()); // the lines keep pointers into it
    for (const DeviceDescription &d : description.devices) {
        devices_.emplace_back(d);
        ChipLine &line = lines_[static_cast<std::size_t>(d.line - 1)];
        Device *device = &devices_.back();
        line.byAddress[static_cast<std::size_t>(d.address)] = device;
        line.answering[static_cast<std::size_t>(d.address)] = device->absent() ? nullptr : device;
    }
}

const Device *Bus::device(int line, int address) const {
    if (line < 1 || line > kChipLines || address < 0 || address >= kDevicesPerLine) return nullptr;
    return lines_[static_cast<std::size_t>(line - 1)].byAddress[static_cast<std::size_t>(address)];
}

// The lowest line (as its index, 0 for line 1) in a set of lines, and
// whether the set holds exactly one.
constexpr std::array<int, 8> kLowestLineIn = {0, 0, 1, 0, 2, 0, 1, 0};
constexpr std::array<bool, 8> kOneLine = {false, true, true, false, true, false, false, false};

// A falling edge on a selected line: its chip counts it, the first names
// the addressed device. Returns the addressed device, or null.
PEXU_ALWAYS_INLINE Device *Bus::edgeOn(ChipLine &line, int nibble) {
    ++line.edges;
    if (line.edges == kDeviceEdge) line.addressed = line.answering[static_cast<std::size_t>(nibble)];
    if (line.addressed) line.addressed->fallingEdge(line.edges, nibble);
    return line.addressed;
}

// Only lines selected now or by the last write can change: every other line
// was reset when it was last deselected. Returns the device that drives the
// status lines now: with several chips selected at once the lowest-numbered
// line's addressed device wins.
PEXU_ALWAYS_INLINE Device *Bus::selectLines(unsigned selectedNow, bool fallingEdge, int nibble) {
    Device *driver = nullptr;
    unsigned visit = selectedNow | selectedLines_;
    selectedLines_ = selectedNow;
    for (; visit != 0; visit &= visit - 1) { // lowest line first
        const int index = kLowestLineIn[visit];
        ChipLine &line = lines_[static_cast<std::size_t>(index)];
        if (!(selectedNow & (1u << index))) {
            // Deselecting resets the chip, also in the middle of a frame.
            if (line.addressed) line.addressed->reset();
            line.edges = 0;
            line.addressed = nullptr;
            continue;
        }
        if (fallingEdge) edgeOn(line, nibble);
        if (driver == nullptr) driver = line.addressed;
    }
    return driver;
}

// The lines changed or the clock fell: every chip on the lines involved
// sees it, and the frame watch counts the edge.
void Bus::changeLines(unsigned selectedNow, bool fallingEdge, int nibble, std::uint8_t value) {
    if (fallingEdge) readsSinceEdge_ = 0;
    if (selectedNow == 0 && oneLine_ != nullptr) return deselectOneLine(value);
    if (selectedLines_ == 0 && !fallingEdge && kOneLine[selectedNow])
        return selectOneLine(selectedNow, value);
    driver_ = selectLines(selectedNow, fallingEdge, nibble);
    oneLine_ =
        kOneLine[selectedNow] ? &lines_[static_cast<std::size_t>(kLowestLineIn[selectedNow])] : nullptr;
    watchWrite(selectedNow != 0, fallingEdge, nibble);
    planReads();
    trace_.dataWritten(counters_.portAccesses, value);
}

// Every frame's end: its one line deselected, its chip reset, nobody
// drives the lines.
void Bus::deselectOneLine(std::uint8_t value) {
    ChipLine &line = *oneLine_;
    if (line.addressed) line.addressed->reset();
    line.edges = 0;
    line.addressed = nullptr;
    oneLine_ = nullptr;
    selectedLines_ = 0;
    driver_ = nullptr;
    watch_.position = 0;
    planIdleReads();
    trace_.dataWritten(counters_.portAccesses, value);
}

// Every frame's start: one line selected without an edge. A line not
// selected was reset when it was deselected, so no device drives the
// lines yet.
void Bus::selectOneLine(unsigned selectedNow, std::uint8_t value) {
    oneLine_ = &lines_[static_cast<std::size_t>(kLowestLineIn[selectedNow])];
    selectedLines_ = selectedNow;
    driver_ = nullptr;
    planIdleReads();
    trace_.dataWritten(counters_.portAccesses, value);
}

// An edge counts towards the frame until the one past its check.
PEXU_ALWAYS_INLINE void Bus::watchEdge(int nibble) {
    int position = watch_.position;
    if (position < kAfterFrame) {
        ++position;
        if (position == kCheckEdge) watch_.hostCheck = static_cast<std::uint8_t>(nibble);
        watch_.position = position;
    }
}

// Right after a falling edge no read has counted towards a latency, so the
// next read is known unless the driving device has a latency or noise.
PEXU_ALWAYS_INLINE void Bus::planReadsAtEdge(const Device *device) {
    if (device == nullptr) return planIdleReads();
    if (!device->settlesAtEdge()) {
        readPlan_ = ReadPlan::Sampled;
        return;
    }
    settledStatus_ = device->presentedStatus();
    settledNibble_ = device->meantNibble();
    readPlan_ = ReadPlan::Known;
}

// The clock fell with the same lines selected: on one line (every frame's
// edges) that line alone sees it. The endpoint's edge (which fetches the
// reply) and the check's (which commits the value) go on out of line, so
// the other edges save no registers.
void Bus::clockFell(int nibble, std::uint8_t value) {
    ChipLine *line = oneLine_;
    if (line == nullptr) return changeLines(selectedLines_, true, nibble, value);
    readsSinceEdge_ = 0;
    watchEdge(nibble);
    const int edges = ++line->edges;
    // With one line selected its addressed device drives the lines, and
    // only the frame's first edge names it.
    if (edges == kDeviceEdge) driver_ = line->addressed = line->answering[static_cast<std::size_t>(nibble)];
    Device *device = line->addressed;
    if (device != nullptr) {
        if (edges == kEndpointEdge || edges == kCheckEdge)
            return edgeCallingOut(*device, edges, nibble, value);
        device->fallingEdge(edges, nibble);
    }
    planReadsAtEdge(device);
    trace_.dataWritten(counters_.portAccesses, value);
}

void Bus::edgeCallingOut(Device &device, int edges, int nibble, std::uint8_t value) {
    device.fallingEdge(edges, nibble);
    planReadsAtEdge(&device);
    trace_.dataWritten(counters_.portAccesses, value);
}

// The frame's check cycle was read: the frame is judged before the write
// goes on.
void Bus::judgeAndWrite(std::uint8_t value) {
    judgeFrame();
    writeData(value);
}

// What the next status read will show, when that is known now: nobody
// drives the lines, or the driving device's latency is over and it has no
// noise.
void Bus::planReads() {
    const Device *device = driver_;
    if (device == nullptr) return planIdleReads();
    if (device->noisy() || readsSinceEdge_ < device->latency()) {
        readPlan_ = ReadPlan::Sampled;
        return;
    }
    settledStatus_ = device->linesStatus(readsSinceEdge_);
    settledNibble_ = device->meantNibble();
    readPlan_ = ReadPlan::Known;
}

void Bus::watchWrite(bool anySelected, bool fallingEdge, int nibble) {
    if (!anySelected)
        watch_.position = 0;
    else if (fallingEdge)
        watchEdge(nibble);
}

// The host accepts the frame when the device's check as sampled equals the
// check it sent. Its check covers the reply nibbles as sampled, so an error
// e_i on r_i and e_k on the device's check pass unseen exactly when e_k is
// the exclusive or of the e_i.
void Bus::judgeFrame() {
    watch_.judgeDue = false;
    ++counters_.frames;
    const bool accepted = watch_.seen[kCheckEdge] == watch_.hostCheck;
    counters_.goodFrames += accepted ? 1 : 0;
    counters_.checkFailures += accepted ? 0 : 1;
    // The four value errors, one nibble a byte; their exclusive or folds
    // the same in either byte order.
    std::uint32_t valueErrors;
    std::memcpy(&valueErrors, &watch_.error[kFirstValueEdge], sizeof valueErrors);
    std::uint32_t valueErrorSum = valueErrors ^ (valueErrors >> 16);
    valueErrorSum = (valueErrorSum ^ (valueErrorSum >> 8)) & kNibbleMask;
    const std::uint32_t checkError = watch_.error[kCheckEdge];
    counters_.corruptedFrames += (valueErrors | checkError) != 0 ? 1 : 0;
    counters_.unseenErrors += valueErrors != 0 && checkError == valueErrorSum ? 1 : 0;
    watch_.position = kAfterFrame;
}

// The first status read after a data write, or any while the lines are
// sampled. Out of line, so the settled reads' path stays short.
std::uint8_t Bus::observeLines() {
    if (readPlan_ == ReadPlan::Sampled) return sampleLines();
    settledAt_ = statusAddress_;
    countRead();
    noteSample(settledNibble_, settledNibble_);
    if (trace_.active()) return tracedStatus(settledStatus_);
    return settledStatus_;
}

std::uint8_t Bus::tracedStatus(std::uint8_t status) {
    trace_.statusRead(counters_.portAccesses, status);
    return status;
}

// A status read in full: what the driving device shows now, its noise, and
// the frame watch's sample.
std::uint8_t Bus::sampleLines() {
    std::uint8_t status = kIdleStatus;
    int meant = kIdleNibble;
    bool settles = true;
    if (Device *device = driver_) {
        status = device->linesStatus(readsSinceEdge_);
        meant = device->meantNibble();
        settles = readsSinceEdge_ >= device->latency() && !device->noisy();
        if (device->noisy()) status = device->addNoise(status);
    }
    // A noisy device never settles: its reads are all full ones.
    readPlan_ = settles ? ReadPlan::Known : ReadPlan::Sampled;
    if (settles) settledAt_ = statusAddress_;
    settledStatus_ = status;
    settledNibble_ = static_cast<std::uint8_t>(meant);
    countRead();
    noteSample(replyNibbleOf(status), meant);
    trace_.statusRead(counters_.portAccesses, status);
    return status;
}

} // namespace pexusim
