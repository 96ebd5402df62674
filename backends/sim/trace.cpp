#include "trace.h"

#include "regular_file.h"
#include "session.h"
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
                                // A replay counts on it: the time numbers the port accesses.
                                "$comment each time step is one port access $end\n"
                                // A real port access takes about 1 us.
                                "$timescale 1us $end\n"
                                "$scope module port $end\n";

// Where the last binding left the dump: its file size, end time and lines.
constexpr const char *kSessionVariable = "PEXU_SIM_TRACE_SESSION";
enum SessionNumber { FileSize, EndTime, Data, Status, SessionNumbers };

long long fileSize(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return -1;
    const long long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::fclose(file);
    return size;
}

unsigned valueOf(const Variable &v, std::uint8_t data, std::uint8_t status) {
    const unsigned word = v.source == Register::Data     ? data
                          : v.source == Register::Status ? status
                                                         : static_cast<unsigned>(nibbleFromStatus(status));
    return (word >> v.bit) & 1u;
}

} // namespace

LineTrace::~LineTrace() { close(); }

bool LineTrace::resume(const char *path) {
    SessionState saved;
    if (!restoreSession(kSessionVariable, path, SessionNumbers, saved)) return false;
    const long long size = fileSize(path);
    if (size < 0 || static_cast<std::uint64_t>(size) != saved.numbers[FileSize]) return false;
    file_ = std::fopen(path, "a");
    if (file_ == nullptr) return false;
    startTime_ = saved.numbers[EndTime];
    stamped_ = startTime_ + 1; // the closing step the last binding wrote
    data_ = static_cast<std::uint8_t>(saved.numbers[Data]);
    status_ = static_cast<std::uint8_t>(saved.numbers[Status]);
    return true;
}

bool LineTrace::open(const char *path) {
    close();
    path_ = path;
    if (resume(path)) return true;
    // Never through a link, nor over a file a recording holds.
    file_ = pexu::openRegularFileForWriting(path);
    if (file_ == nullptr) return false;
    data_ = 0;
    status_ = kIdleStatus;
    startTime_ = 0;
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
    SessionState state;
    state.path = path_;
    state.numbers.assign(SessionNumbers, 0);
    state.numbers[EndTime] = startTime_ + (accesses_ != nullptr ? *accesses_ : 0);
    // A closing time step gives the last values a duration: readers that
    // turn the dump into samples drop the values of its final step.
    const std::uint64_t closing = state.numbers[EndTime] + 1;
    if (closing > stamped_) std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(closing));
    state.numbers[Data] = data_;
    state.numbers[Status] = status_;
    const bool written = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_END) == 0;
    const long size = written ? std::ftell(file_) : -1;
    std::fclose(file_);
    file_ = nullptr;
    // A dump that could not be written in full starts afresh next time.
    if (size < 0) return;
    state.numbers[FileSize] = static_cast<std::uint64_t>(size);
    saveSession(kSessionVariable, state);
}

void LineTrace::forgetSession() { pexusim::forgetSession(kSessionVariable); }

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
