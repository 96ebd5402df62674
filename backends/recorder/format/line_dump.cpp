#include "line_dump.h"

#include <cstdio>

namespace pexurec {
namespace {

// In the order of declaration: the table's wires a recording has.
using pexu::vcd::kRecorderWires;
using pexu::vcd::kWires;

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
    for (std::size_t i = 0; i < kRecorderWires; ++i) {
        std::snprintf(line, sizeof line, "$var wire 1 %c %s $end\n", kWires[i].id, kWires[i].name);
        header += line;
    }
    header += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    for (std::size_t i = 0; i < kRecorderWires; ++i) {
        header += static_cast<char>('0' + ((image >> imageBit(kWires[i])) & 1u));
        header += kWires[i].id;
        header += '\n';
    }
    header += "$end\n";
    return header;
}

} // namespace pexurec
