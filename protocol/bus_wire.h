/*
 * The nibble bus on the parallel port's lines, for both of its sides: the
 * bus core (the host) and the simulated devices, and for the pexu tool.
 * What each data-register bit means, which status lines carry the reply
 * nibble (BUSY inverted by the port), the frame's clock edges, and the
 * endpoints with a fixed role. Header-only; the tests keep their own literal
 * byte tables, so a mistake made here cannot hide behind both sides.
 */
#ifndef PEXU_BUS_WIRE_H
#define PEXU_BUS_WIRE_H

#include <array>
#include <cstdint>

namespace pexu {
namespace wire {

/* ---- The bus's size ---------------------------------------------------- */

constexpr int kChipLines = 3;           /* chip-select lines 1 to 3 */
constexpr int kDevicesPerLine = 16;     /* a 4-bit device address */
constexpr int kEndpointsPerDevice = 16; /* a 4-bit endpoint number */

/* ---- Data register, written by the host ------------------------------- */

constexpr unsigned kChipSelect3Bit = 1u << 0;
constexpr unsigned kChipSelect2Bit = 1u << 1;
constexpr unsigned kChipSelect1Bit = 1u << 2;
constexpr unsigned kChipSelectBits = kChipSelect1Bit | kChipSelect2Bit | kChipSelect3Bit;
constexpr unsigned kClockBit = 1u << 3;
constexpr unsigned kNibbleShift = 4;
constexpr unsigned kNibbleMask = 0x0Fu;

/* The bit that selects chip-select line 1, 2 or 3; any other line selects
 * no chip. */
constexpr unsigned chipSelectBit(int line) {
    return line == 1 ? kChipSelect1Bit : line == 2 ? kChipSelect2Bit : line == 3 ? kChipSelect3Bit : 0u;
}

/* Chip select and nibble (its low four bits) as one data byte, clock low. */
constexpr unsigned dataByte(unsigned chipSelect, unsigned nibble) {
    return chipSelect | ((nibble & kNibbleMask) << kNibbleShift);
}

constexpr int nibbleOfData(unsigned data) { return static_cast<int>((data >> kNibbleShift) & kNibbleMask); }

/* ---- Status register, driven by the devices ---------------------------- */

/* The four lines that carry the reply nibble. BUSY (bit 7) is inverted by
 * the port hardware: nibble bit 1 is set when that line reads 0. */
constexpr unsigned kStatusReplyBit0 = 1u << 6;
constexpr unsigned kStatusReplyBit1Inverted = 1u << 7;
constexpr unsigned kStatusReplyBit2 = 1u << 5;
constexpr unsigned kStatusReplyBit3 = 1u << 4;
constexpr unsigned kStatusReplyLines =
    kStatusReplyBit0 | kStatusReplyBit1Inverted | kStatusReplyBit2 | kStatusReplyBit3;
/* The other status lines carry nothing of the bus and float high. */
constexpr unsigned kStatusUnusedLines = 0x0Fu;

/* The reply nibble the host reads from a status byte. */
constexpr int nibbleFromStatus(unsigned status) {
    return ((status & kStatusReplyBit0) ? 1 : 0) | ((status & kStatusReplyBit1Inverted) ? 0 : 2) |
           ((status & kStatusReplyBit2) ? 4 : 0) | ((status & kStatusReplyBit3) ? 8 : 0);
}

/* The status byte of a device presenting nibble, unused lines high. */
constexpr std::uint8_t statusForNibble(int nibble) {
    return static_cast<std::uint8_t>(kStatusUnusedLines | ((nibble & 1) ? kStatusReplyBit0 : 0u) |
                                     ((nibble & 2) ? 0u : kStatusReplyBit1Inverted) |
                                     ((nibble & 4) ? kStatusReplyBit2 : 0u) |
                                     ((nibble & 8) ? kStatusReplyBit3 : 0u));
}

/* Both mappings as tables, for the paths run on every port access: the
 * reply nibble by the status byte's high four bits, and the status byte by
 * the nibble. */
template <class Entry, class Mapping>
constexpr std::array<Entry, 16> tableOf(Mapping mapping) {
    std::array<Entry, 16> table{};
    for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<Entry>(mapping(i));
    return table;
}
inline constexpr std::array<std::uint8_t, 16> kNibbleOfStatusLines =
    tableOf<std::uint8_t>([](unsigned lines) { return nibbleFromStatus(lines << 4); });
inline constexpr std::array<std::uint8_t, 16> kStatusOfNibble =
    tableOf<std::uint8_t>([](unsigned nibble) { return statusForNibble(static_cast<int>(nibble)); });

constexpr int replyNibbleOf(unsigned status) { return kNibbleOfStatusLines[(status >> 4) & 0x0Fu]; }

/* Nothing drives the reply lines: they float high, which reads nibble 15. */
constexpr int kIdleNibble = 15;
constexpr std::uint8_t kIdleStatus = statusForNibble(kIdleNibble);

/* ---- Frame ------------------------------------------------------------- */

/* Falling edges of the clock within a frame: the device address, the
 * endpoint, the four value nibbles t3..t0 (each answered by r3..r0 on the
 * status lines until the next edge), and the host's check nibble (answered
 * by the device's own check). The frame ends with a deselect. */
constexpr int kDeviceEdge = 1;
constexpr int kEndpointEdge = 2;
constexpr int kFirstValueEdge = 3;
constexpr int kLastValueEdge = 6;
constexpr int kCheckEdge = 7;

/* Nibble index (3 = bits 12-15) of a 16-bit word. */
constexpr int nibbleOfWord(unsigned word, int index) {
    return static_cast<int>((word >> (4 * index)) & kNibbleMask);
}

/* ---- Endpoints with a fixed role --------------------------------------- */

constexpr int kCommandEndpoint = 0; /* configuration commands */
constexpr int kStatusEndpoint = 1;  /* configuration status */
constexpr int kEchoEndpoint = 15;   /* returns the previous frame's value */

/* On the status endpoint: ready for a command. Written to the command
 * endpoint it opens a handshake; every poll of the status endpoint sends it. */
constexpr int kReadyWord = 0xFFFF;

} // namespace wire
} // namespace pexu

#endif /* PEXU_BUS_WIRE_H */
