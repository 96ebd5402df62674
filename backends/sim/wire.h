// The lines of the port as the devices see them: what each data-register
// bit means, and which status lines carry the reply nibble. The status
// encoding is the inverse of the core's mapping from status byte to nibble.
#pragma once

#include <cstdint>

namespace pexusim {

constexpr int kChipLines = 3;

// Data register.
constexpr unsigned kChipSelect3Bit = 1u << 0;
constexpr unsigned kChipSelect2Bit = 1u << 1;
constexpr unsigned kChipSelect1Bit = 1u << 2;
constexpr unsigned kClockBit = 1u << 3;
constexpr unsigned kNibbleShift = 4;
constexpr unsigned kNibbleMask = 0x0Fu;

// Bit of the data register that selects chip line 1, 2 or 3.
constexpr unsigned chipSelectBit(int line) {
    return line == 1 ? kChipSelect1Bit : line == 2 ? kChipSelect2Bit : kChipSelect3Bit;
}

// Status register: the four lines that carry a device's reply nibble.
// BUSY (bit 7) is inverted by the port, so nibble bit 1 drives it low.
constexpr unsigned kStatusReplyBit0 = 1u << 6;
constexpr unsigned kStatusReplyBit1Inverted = 1u << 7;
constexpr unsigned kStatusReplyBit2 = 1u << 5;
constexpr unsigned kStatusReplyBit3 = 1u << 4;
constexpr unsigned kStatusReplyLines =
    kStatusReplyBit0 | kStatusReplyBit1Inverted | kStatusReplyBit2 | kStatusReplyBit3;
// The other status lines carry nothing of the bus and float high.
constexpr unsigned kStatusUnusedLines = 0x0Fu;

// Nothing drives the reply lines: they float high, which reads nibble 15.
constexpr int kIdleNibble = 15;

constexpr std::uint8_t statusForNibble(int nibble) {
    unsigned status = kStatusUnusedLines;
    if (nibble & 1) status |= kStatusReplyBit0;
    if (!(nibble & 2)) status |= kStatusReplyBit1Inverted;
    if (nibble & 4) status |= kStatusReplyBit2;
    if (nibble & 8) status |= kStatusReplyBit3;
    return static_cast<std::uint8_t>(status);
}

constexpr int nibbleFromStatus(unsigned status) {
    return ((status & kStatusReplyBit0) ? 1 : 0) | ((status & kStatusReplyBit1Inverted) ? 0 : 2) |
           ((status & kStatusReplyBit2) ? 4 : 0) | ((status & kStatusReplyBit3) ? 8 : 0);
}

constexpr std::uint8_t kIdleStatus = statusForNibble(kIdleNibble);

// Positions of the falling edges within a frame: the device address, the
// endpoint, the four value nibbles t3..t0 (each answered by r3..r0 on the
// status lines until the next edge), and the host's check nibble (answered
// by the device's own check).
constexpr int kDeviceEdge = 1;
constexpr int kEndpointEdge = 2;
constexpr int kFirstValueEdge = 3;
constexpr int kLastValueEdge = 6;
constexpr int kCheckEdge = 7;

} // namespace pexusim
