/*
 * The port's lines as the Value Change Dumps name them: one table for the
 * simulator's trace, the recorder and the replay's reader, so that a wire
 * keeps one name, one identifier and one bit wherever it is written or
 * read. Header-only.
 */
#ifndef PEXU_VCD_WIRES_H
#define PEXU_VCD_WIRES_H

#include "bus_wire.h"

#include <cstddef>

namespace pexu {
namespace vcd {

/* What a wire shows: a line of the data or the status register, a bit of
 * the reply nibble the host reads from the status lines, or one of the two
 * wires a recording flips at each status read and each data write. */
enum class Line { Data, Status, ReplyNibble, ReadFlip, WriteFlip };

struct Wire {
    const char *name;
    char id; /* in the dumps written here; 0 for a wire read only */
    Line line;
    unsigned bit; /* the lowest, in its register or nibble */
    unsigned width;
};

/* In the order of declaration: the trace's sixteen wires, then the four
 * status lines and the two access flips only a recording on real hardware
 * has, then whole registers, as a tool that dumps bytes may name them. */
inline constexpr Wire kWires[] = {
    {"cs1", '!', Line::Data, 2, 1},
    {"cs2", '"', Line::Data, 1, 1},
    {"cs3", '#', Line::Data, 0, 1},
    {"clock", '$', Line::Data, 3, 1},
    {"out0", '%', Line::Data, wire::kNibbleShift + 0, 1},
    {"out1", '&', Line::Data, wire::kNibbleShift + 1, 1},
    {"out2", '\'', Line::Data, wire::kNibbleShift + 2, 1},
    {"out3", '(', Line::Data, wire::kNibbleShift + 3, 1},
    {"status4", ')', Line::Status, 4, 1},
    {"status5", '*', Line::Status, 5, 1},
    {"status6", '+', Line::Status, 6, 1},
    {"status7_busy", ',', Line::Status, 7, 1},
    {"in0", '-', Line::ReplyNibble, 0, 1},
    {"in1", '.', Line::ReplyNibble, 1, 1},
    {"in2", '/', Line::ReplyNibble, 2, 1},
    {"in3", '0', Line::ReplyNibble, 3, 1},
    {"status0", '1', Line::Status, 0, 1},
    {"status1", '2', Line::Status, 1, 1},
    {"status2", '3', Line::Status, 2, 1},
    {"status3", '4', Line::Status, 3, 1},
    {"read", '5', Line::ReadFlip, 0, 1},
    {"write", '6', Line::WriteFlip, 0, 1},
    {"data", 0, Line::Data, 0, 8},
    {"status", 0, Line::Status, 0, 8},
};
constexpr std::size_t kWireCount = sizeof kWires / sizeof kWires[0];
constexpr std::size_t kTraceWires = 16;    /* the first, in the trace */
constexpr std::size_t kRecorderWires = 22; /* the first, in a recording */

/* Index of the wire named so in kWires, or kWireCount. */
constexpr std::size_t wireNamed(const char *name) {
    for (std::size_t i = 0; i < kWireCount; ++i) {
        const char *a = kWires[i].name;
        const char *b = name;
        while (*a != '\0' && *a == *b) ++a, ++b;
        if (*a == *b) return i;
    }
    return kWireCount;
}

/* The writer's name that opens the simulator's $version, and the mark in
 * its header that the dump's time steps number the port accesses (a replay
 * holds the host to that timing). Both are words of the header's data; the
 * comment beside them is for people. */
constexpr const char *kSimulatorVersion = "pexusim";
constexpr const char *kAccessStepsMark = "pexu-time-steps:port-accesses";

} // namespace vcd
} // namespace pexu

#endif /* PEXU_VCD_WIRES_H */
