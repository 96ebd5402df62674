// The simulated bus: decodes every data-register write into chip selects,
// clock edges and nibbles for the devices of each chip-select line, answers
// status-register reads with the lines the addressed device drives, and
// watches each frame as the host will judge it.
//
// The work is done where it can be observed. A data write decides how the
// next status read is answered: when the driving device shows its nibble
// without latency pending or noise, the lines' image is known at the write,
// and the read only marks the cycle's sample; the reads after it until the
// next data write give that image again and change nothing (the trace sees
// no change, the frame watch the same sample). Only a device with latency
// pending or noise has each read sampled in full.
#ifndef PEXUSIM_BUS_H
#define PEXUSIM_BUS_H

#include "compiler.h"
#include "config.h"
#include "device.h"
#include "trace.h"
#include "wire.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace pexusim {

// The chip lines a data byte selects (line l as bit l - 1), by its chip
// select bits: the rest of the byte is the clock and the nibble.
inline constexpr std::array<std::uint8_t, kChipSelectBits + 1> kLinesSelectedBy = [] {
    std::array<std::uint8_t, kChipSelectBits + 1> selected{};
    for (unsigned bits = 0; bits < selected.size(); ++bits)
        for (int l = 1; l <= kChipLines; ++l)
            if (bits & chipSelectBit(l))
                selected[bits] = static_cast<std::uint8_t>(selected[bits] | 1u << (l - 1));
    return selected;
}();

struct BusCounters {
    std::uint64_t portAccesses = 0;
    std::uint64_t frames = 0;
    std::uint64_t goodFrames = 0;
    std::uint64_t checkFailures = 0;
    std::uint64_t corruptedFrames = 0;
    std::uint64_t unseenErrors = 0;
};

// Its first lines hold what every port access touches.
class alignas(64) Bus {
public:
    explicit Bus(const BusDescription &description);
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    int port() const { return port_; }
    std::size_t deviceCount() const { return devices_.size(); }

    // Inline, so a write that changes no chip's state (the clock rising, a
    // pause's repeated deselect) costs no call. Every call on the way is
    // the write's last step, so the usual paths save no registers.
    PEXU_ALWAYS_INLINE void write(std::uint16_t address, std::uint8_t value) {
        ++counters_.portAccesses;
        if (address != dataAddress_) return;
        settledAt_ = kUnsettled;
        if (watch_.judgeDue) return judgeAndWrite(value);
        writeData(value);
    }
    PEXU_ALWAYS_INLINE std::uint8_t read(std::uint16_t address) {
        ++counters_.portAccesses;
        if (PEXU_LIKELY(address == settledAt_)) return settledStatus_;
        if (address != statusAddress_) return kIdleStatus;
        return observeLines();
    }
    // The effect of count read(address) calls, the values dropped. Once
    // the lines settle a read changes nothing but the access count, so
    // only the reads before that (those below a latency, or every one of a
    // noisy device) are made one by one.
    void discardReads(std::uint16_t address, int count) {
        for (; count > 0 && address == statusAddress_ && address != settledAt_; --count) read(address);
        if (count > 0) counters_.portAccesses += static_cast<std::uint64_t>(count);
    }

    const BusCounters &counters() const { return counters_; }
    // The device at address on chip-select line 1..3, or null.
    const Device *device(int line, int address) const;
    LineTrace &trace() { return trace_; }

private:
    // Selected exactly when its bit is in selectedLines_.
    struct ChipLine {
        int edges = 0;               // falling edges since the chip was selected
        Device *addressed = nullptr; // the device the frame's first edge named
        // The device that answers each address: an absent one does not.
        std::array<Device *, kDevicesPerLine> answering{};
        std::array<Device *, kDevicesPerLine> byAddress{};
    };

    // What the host sees of the frame in progress: the status nibble it
    // samples in each cycle (the last read before the next data write) and
    // how it differs from what the driving device meant to show then, by
    // the cycle's position; those of r3, r2, r1, r0 and the device's check
    // count.
    struct FrameWatch {
        // Falling edges of the frame so far; the current cycle's position,
        // as only data writes move it.
        int position = 0;
        bool judgeDue = false; // the check cycle was read: the next data write ends the frame
        std::uint8_t hostCheck = 0;
        static constexpr int kPositions = kCheckEdge + 2; // up to the one past the frame
        std::array<std::uint8_t, kPositions> seen{};
        std::array<std::uint8_t, kPositions> error{}; // seen ^ meant
        static_assert(kLastValueEdge - kFirstValueEdge == 3, "the value errors are read as one word");
    };

    // How the next status read is answered, unless the lines settled.
    enum class ReadPlan : std::uint8_t {
        Known,   // settledStatus_, the cycle's first sample of it
        Sampled, // latency pending or noise: in full
    };
    // No address: settledAt_ while a status read has work to do.
    static constexpr std::uint32_t kUnsettled = 0x10000;

    // A write that keeps the chip select bits keeps the selection: only a
    // falling clock then does anything.
    PEXU_ALWAYS_INLINE void writeData(std::uint8_t value) {
        const unsigned before = lastData_;
        lastData_ = value;
        const bool fallingEdge = (before & ~static_cast<unsigned>(value) & kClockBit) != 0;
        if ((before ^ value) & kChipSelectBits)
            return changeLines(kLinesSelectedBy[value & kChipSelectBits], fallingEdge, nibbleOfData(value),
                               value);
        if (fallingEdge) return clockFell(nibbleOfData(value), value);
        // No edge: the lines stay as the last read left them, and the
        // frame watch's cycle is where it was.
        trace_.dataWritten(counters_.portAccesses, value);
    }
    void judgeAndWrite(std::uint8_t value);

    std::uint8_t observeLines();
    std::uint8_t sampleLines();
    // Only "below its latency or not" counts, so the count may stop at
    // INT_MAX.
    void countRead() { readsSinceEdge_ += readsSinceEdge_ < std::numeric_limits<int>::max() ? 1 : 0; }
    // A status read the host may sample: the last one before the next data
    // write is the cycle's sample.
    void noteSample(int seen, int meant) {
        const auto position = static_cast<std::size_t>(watch_.position);
        watch_.seen[position] = static_cast<std::uint8_t>(seen);
        watch_.error[position] = static_cast<std::uint8_t>(seen ^ meant);
        watch_.judgeDue = position == kCheckEdge;
    }
    void planReads();
    // Nobody drives the lines: every read gives the idle level.
    void planIdleReads() {
        settledStatus_ = kIdleStatus;
        settledNibble_ = kIdleNibble;
        readPlan_ = ReadPlan::Known;
    }
    // The trace's call made the last step, so the untraced read saves no
    // registers.
    PEXU_NOINLINE std::uint8_t tracedStatus(std::uint8_t status);
    inline void planReadsAtEdge(const Device *device);
    inline Device *selectLines(unsigned selectedNow, bool fallingEdge, int nibble);
    static inline Device *edgeOn(ChipLine &line, int nibble);
    inline void watchEdge(int nibble);
    void watchWrite(bool anySelected, bool fallingEdge, int nibble);
    void changeLines(unsigned selectedNow, bool fallingEdge, int nibble, std::uint8_t value);
    void deselectOneLine(std::uint8_t value);
    void selectOneLine(unsigned selectedNow, std::uint8_t value);
    void clockFell(int nibble, std::uint8_t value);
    PEXU_NOINLINE void edgeCallingOut(Device &device, int edges, int nibble, std::uint8_t value);
    void judgeFrame();

    // What every port access touches first, in two cache lines.
    BusCounters counters_;
    std::uint16_t dataAddress_;
    std::uint16_t statusAddress_;
    // The status address once the lines settled: a read there gives
    // settledStatus_ again and changes nothing, until the next data write.
    std::uint32_t settledAt_ = kUnsettled;
    std::uint8_t settledStatus_ = kIdleStatus; // the lines' image unless the plan is Sampled
    std::uint8_t lastData_ = 0; // the data register as the last write left it: nothing selected, clock low
    ReadPlan readPlan_ = ReadPlan::Known;
    std::uint8_t settledNibble_ = kIdleNibble; // the nibble meant and seen in that image
    unsigned selectedLines_ = 0;               // bit l - 1 for line l selected by the last data write
    ChipLine *oneLine_ = nullptr;              // the line selected when exactly one is
    Device *driver_ = nullptr;                 // the device driving the status lines since that write
    int readsSinceEdge_ = 0; // noted status reads since the last falling edge, at most INT_MAX
    FrameWatch watch_;
    LineTrace trace_;

    int port_;
    std::array<ChipLine, kChipLines> lines_{};
    std::vector<Device> devices_;
};

} // namespace pexusim

#endif /* PEXUSIM_BUS_H */
