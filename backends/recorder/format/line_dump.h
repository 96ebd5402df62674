// The port's lines as a recording writes them: a Value Change Dump with the
// simulated bus trace's wires (same names, same identifiers) and four of
// its own, one time step (in nanoseconds since the recording started) per
// port access. The lines are held as one image, a bit per wire, so that an
// access is written as the wires its image changes.
#ifndef PEXUREC_LINE_DUMP_H
#define PEXUREC_LINE_DUMP_H

#include "bus_wire.h"
#include "compiler.h"
#include "vcd_wires.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pexurec {

// The image's bits: the data register, the status register, the reply
// nibble the host reads from it, and two wires that each access flips, so
// that every access shows, also one that leaves the lines as they were.
constexpr unsigned kDataShift = 0;
constexpr unsigned kStatusShift = 8;
constexpr unsigned kReplyShift = 16;
constexpr unsigned kReadFlipShift = 20;
constexpr unsigned kWriteFlipShift = 21;
constexpr std::uint32_t kReadFlipBit = 1u << kReadFlipShift;
constexpr std::uint32_t kWriteFlipBit = 1u << kWriteFlipShift;
constexpr unsigned kImageWires = 22;

// The image bit of a wire of the dumps' table.
constexpr unsigned imageBit(const pexu::vcd::Wire &wire) {
    switch (wire.line) {
    case pexu::vcd::Line::Data: return kDataShift + wire.bit;
    case pexu::vcd::Line::Status: return kStatusShift + wire.bit;
    case pexu::vcd::Line::ReplyNibble: return kReplyShift + wire.bit;
    case pexu::vcd::Line::ReadFlip: return kReadFlipShift;
    case pexu::vcd::Line::WriteFlip: break;
    }
    return kWriteFlipShift;
}

// Identifier of each image bit's wire in the dump, by bit: the table's
// first wires, one per bit.
struct WireIds {
    char id[kImageWires];
    constexpr char operator[](unsigned bit) const { return id[bit]; }
};
constexpr WireIds wireIds() {
    static_assert(pexu::vcd::kRecorderWires == kImageWires, "a bit of the image for each wire");
    WireIds ids{};
    for (std::size_t i = 0; i < pexu::vcd::kRecorderWires; ++i)
        ids.id[imageBit(pexu::vcd::kWires[i])] = pexu::vcd::kWires[i].id;
    return ids;
}
inline constexpr WireIds kWireIds = wireIds();

// The most an access can add: its time step and every wire.
constexpr std::size_t kMaxAccessText = 24 + 3 * kImageWires;

// The image after a data write or a status read.
constexpr std::uint32_t afterWrite(std::uint32_t image, std::uint8_t data) {
    return ((image & ~(0xFFu << kDataShift)) | (std::uint32_t{data} << kDataShift)) ^ kWriteFlipBit;
}
constexpr std::uint32_t afterRead(std::uint32_t image, std::uint8_t status) {
    const std::uint32_t lines =
        (std::uint32_t{status} << kStatusShift) |
        (static_cast<std::uint32_t>(pexu::wire::replyNibbleOf(status)) << kReplyShift);
    return ((image & ~((0xFFu << kStatusShift) | (0xFu << kReplyShift))) | lines) ^ kReadFlipBit;
}

// The image before the first access: every register at 0.
constexpr std::uint32_t kFirstImage = afterRead(0, 0) ^ kReadFlipBit;

// Write "#time" and one "<value><id>" line per wire that differs between
// the two images; returns the end of what was written (at most
// kMaxAccessText bytes).
PEXU_ALWAYS_INLINE char *putAccess(char *out, std::uint64_t time, std::uint32_t before, std::uint32_t after) {
    // Two digits at a time, from the end, straight into place.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536"
        "37383940414243444546474849505152535455565758596061626364656667686970717273"
        "7475767778798081828384858687888990919293949596979899";
    unsigned digits = 1;
    for (std::uint64_t bound = 10; digits < 20 && time >= bound; bound *= 10) ++digits;
    *out = '#';
    char *digit = out + digits;
    while (time >= 100) {
        const unsigned pair = static_cast<unsigned>(time % 100);
        time /= 100;
        digit[0] = kPairs[2 * pair + 1];
        digit[-1] = kPairs[2 * pair];
        digit -= 2;
    }
    if (time >= 10) {
        digit[0] = kPairs[2 * time + 1];
        digit[-1] = kPairs[2 * time];
    } else {
        digit[0] = static_cast<char>('0' + time);
    }
    out += digits + 1;
    *out++ = '\n';
    for (std::uint32_t changed = before ^ after; changed != 0; changed &= changed - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(changed));
        out[0] = static_cast<char>('0' + ((after >> bit) & 1u));
        out[1] = kWireIds[bit];
        out[2] = '\n';
        out += 3;
    }
    return out;
}

// The dump's header up to the first time step: the date, what is recorded
// from what, the notes (each a comment of its own, "" for none), the time
// scale, every wire, and their values in image. Every text is escaped
// (headerText), so none can end its section or declare a wire.
std::string dumpHeader(const char *date, const char *wrapped, unsigned dataAddress, std::uint32_t image,
                       const std::string &notes = "");

// text with every byte that could end a header section or a line ('$',
// control characters, anything past ASCII) written as \xHH; the rest,
// Windows' backslashes too, as it is.
std::string headerText(const std::string &text);

// A comment in the dump (text without "$end").
std::string dumpComment(const std::string &text);

} // namespace pexurec

#endif /* PEXUREC_LINE_DUMP_H */
