#include "trace.h"

#include "recording_file.h"
#include "regular_file.h"
#include "session.h"
#include "vcd_wires.h"
#include "wire.h"

namespace pexusim {
namespace {

// The dump declares the table's first wires, all of one bit: PulseView's
// reader takes no vectors, and GTKWave groups wires into buses itself.
using pexu::vcd::kTraceWires;
using pexu::vcd::kWires;
using pexu::vcd::Line;

// The version names the writer; the second comment is the mark a replay
// counts on: the time numbers the port accesses. A real port access takes
// about 1 us.
constexpr const char *kHeaderVersion = " simulated bus $end\n"
                                       "$comment each time step is one port access $end\n"
                                       "$comment ";
constexpr const char *kHeaderScale = " $end\n"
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

unsigned valueOf(const pexu::vcd::Wire &v, std::uint8_t data, std::uint8_t status) {
    const unsigned word = v.line == Line::Data     ? data
                          : v.line == Line::Status ? status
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
    written_ = static_cast<std::uint64_t>(size);
    limit_ = pexu::recordingFileSizeLimit();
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
    written_ = 0;
    limit_ = pexu::recordingFileSizeLimit();
    std::string header = std::string("$version ") + pexu::vcd::kSimulatorVersion + kHeaderVersion +
                         pexu::vcd::kAccessStepsMark + kHeaderScale;
    for (std::size_t i = 0; i < kTraceWires; ++i)
        header += std::string("$var wire 1 ") + kWires[i].id + " " + kWires[i].name + " $end\n";
    header += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    put(header.data(), header.size());
    for (std::size_t i = 0; i < kTraceWires; ++i) dump(kWires[i].id, valueOf(kWires[i], data_, status_));
    static constexpr char kDumpvarsEnd[] = "$end\n";
    put(kDumpvarsEnd, sizeof kDumpvarsEnd - 1);
    return file_ != nullptr;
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
    if (closing > stamped_) putTime(closing);
    if (file_ == nullptr) return; // stopped at the limit: the next binding starts afresh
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

void LineTrace::put(const char *text, std::size_t size) {
    if (file_ == nullptr) return;
    if (written_ + size <= limit_) {
        written_ += size;
        std::fwrite(text, 1, size, file_);
        return;
    }
    std::fclose(file_);
    file_ = nullptr;
    std::fprintf(stderr,
                 "pexusim: the trace to %s stopped at the file-size limit (ulimit -f); it holds the session "
                 "up to there\n",
                 path_.c_str());
}

void LineTrace::putTime(std::uint64_t time) {
    char line[32];
    const int size = std::snprintf(line, sizeof line, "#%llu\n", static_cast<unsigned long long>(time));
    put(line, static_cast<std::size_t>(size));
}

void LineTrace::dump(char id, unsigned value) {
    const char line[] = {static_cast<char>('0' + (value & 1u)), id, '\n'};
    put(line, sizeof line);
}

void LineTrace::change(std::uint64_t time, std::uint8_t data, std::uint8_t status) {
    if (file_ == nullptr || (data == data_ && status == status_)) return;
    if (time != stamped_) {
        putTime(time);
        stamped_ = time;
    }
    for (std::size_t i = 0; i < kTraceWires; ++i) {
        const unsigned now = valueOf(kWires[i], data, status);
        if (now != valueOf(kWires[i], data_, status_)) dump(kWires[i].id, now);
    }
    data_ = data;
    status_ = status;
}

} // namespace pexusim
