#include "line_dump.h"

#include <cstdio>

namespace pexurec {
namespace {

struct Wire {
    unsigned bit; // in the image
    const char *name;
};

// In the order of declaration: the simulated bus trace's sixteen wires as
// it declares them, then the unused status lines and the two access flips.
constexpr Wire kWires[kImageWires] = {
    {kDataShift + 2, "cs1"},       {kDataShift + 1, "cs2"},       {kDataShift + 0, "cs3"},
    {kDataShift + 3, "clock"},     {kDataShift + 4, "out0"},      {kDataShift + 5, "out1"},
    {kDataShift + 6, "out2"},      {kDataShift + 7, "out3"},      {kStatusShift + 4, "status4"},
    {kStatusShift + 5, "status5"}, {kStatusShift + 6, "status6"}, {kStatusShift + 7, "status7_busy"},
    {kReplyShift + 0, "in0"},      {kReplyShift + 1, "in1"},      {kReplyShift + 2, "in2"},
    {kReplyShift + 3, "in3"},      {kStatusShift + 0, "status0"}, {kStatusShift + 1, "status1"},
    {kStatusShift + 2, "status2"}, {kStatusShift + 3, "status3"}, {kReadFlipShift, "read"},
    {kWriteFlipShift, "write"},
};

} // namespace

std::string dumpComment(const std::string &text) { return "$comment " + text + " $end\n"; }

std::string headerText(const std::string &text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '$') {
            out += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

std::string dumpHeader(const char *date, const char *wrapped, unsigned dataAddress, std::uint32_t image,
                       const std::string &notes) {
    char line[512];
    std::string header = "$date " + headerText(date) + " $end\n";
    header += "$version pexurec recording of the port library " + headerText(wrapped) + " $end\n";
    std::snprintf(line, sizeof line,
                  "data register 0x%04X, status register 0x%04X; one time step per port access; read flips "
                  "at each status read, write at each data write; before the first access every line is 0",
                  dataAddress, (dataAddress + 1) & 0xFFFFu);
    header += dumpComment(line);
    if (!notes.empty()) header += dumpComment(headerText(notes));
    header += "$timescale 1ns $end\n$scope module port $end\n";
    for (const Wire &wire : kWires) {
        std::snprintf(line, sizeof line, "$var wire 1 %c %s $end\n", kWireIds[wire.bit], wire.name);
        header += line;
    }
    header += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (const Wire &wire : kWires) {
        header += static_cast<char>('0' + ((image >> wire.bit) & 1u));
        header += kWireIds[wire.bit];
        header += '\n';
    }
    header += "$end\n";
    return header;
}

} // namespace pexurec
