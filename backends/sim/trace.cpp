#include "trace.h"

#include "wire.h"

namespace pexusim {
namespace {

// Each dumped variable is one line of the data or the status register, or
// one bit of the reply nibble as the core maps the status byte. Only
// one-bit wires: PulseView's reader takes no vectors, and GTKWave groups
// wires into buses itself.
enum class Register { Data, Status, ReplyNibble };

struct Variable {
    const char *id;
    const char *name;
    Register source;
    unsigned bit;
};

constexpr Variable kVariables[] = {
    {"!", "cs1", Register::Data, 2},
    {"\"", "cs2", Register::Data, 1},
    {"#", "cs3", Register::Data, 0},
    {"$", "clock", Register::Data, 3},
    {"%", "out0", Register::Data, kNibbleShift + 0},
    {"&", "out1", Register::Data, kNibbleShift + 1},
    {"'", "out2", Register::Data, kNibbleShift + 2},
    {"(", "out3", Register::Data, kNibbleShift + 3},
    {")", "status4", Register::Status, 4},
    {"*", "status5", Register::Status, 5},
    {"+", "status6", Register::Status, 6},
    {",", "status7_busy", Register::Status, 7},
    {"-", "in0", Register::ReplyNibble, 0},
    {".", "in1", Register::ReplyNibble, 1},
    {"/", "in2", Register::ReplyNibble, 2},
    {"0", "in3", Register::ReplyNibble, 3},
};

constexpr const char *kHeader = "$version pexusim simulated bus $end\n"
                                // One time step per port access; a real port access takes about 1 us.
                                "$timescale 1us $end\n"
                                "$scope module port $end\n";

unsigned valueOf(const Variable &v, std::uint8_t data, std::uint8_t status) {
    const unsigned word = v.source == Register::Data     ? data
                          : v.source == Register::Status ? status
                                                         : static_cast<unsigned>(nibbleFromStatus(status));
    return (word >> v.bit) & 1u;
}

} // namespace

LineTrace::~LineTrace() { close(); }

bool LineTrace::open(const char *path) {
    close();
    file_ = std::fopen(path, "w");
    if (file_ == nullptr) return false;
    data_ = 0;
    status_ = kIdleStatus;
    stamped_ = 0;
    std::fputs(kHeader, file_);
    for (const Variable &v : kVariables) std::fprintf(file_, "$var wire 1 %s %s $end\n", v.id, v.name);
    std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", file_);
    for (const Variable &v : kVariables) dump(v.id, valueOf(v, data_, status_));
    std::fputs("$end\n", file_);
    return true;
}

void LineTrace::close() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

void LineTrace::dump(const char *id, unsigned value) { std::fprintf(file_, "%u%s\n", value, id); }

void LineTrace::change(std::uint64_t time, std::uint8_t data, std::uint8_t status) {
    if (file_ == nullptr || (data == data_ && status == status_)) return;
    if (time != stamped_) {
        std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(time));
        stamped_ = time;
    }
    for (const Variable &v : kVariables) {
        const unsigned now = valueOf(v, data, status);
        if (now != valueOf(v, data_, status_)) dump(v.id, now);
    }
    data_ = data;
    status_ = status;
}

} // namespace pexusim
