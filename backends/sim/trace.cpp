#include "trace.h"

#include "wire.h"

namespace pexusim {
namespace {

// Identifier codes of the dumped variables.
constexpr const char *kData = "!";
constexpr const char *kChipSelect1 = "\"";
constexpr const char *kChipSelect2 = "#";
constexpr const char *kChipSelect3 = "$";
constexpr const char *kClock = "%";
constexpr const char *kNibbleOut = "&";
constexpr const char *kStatus = "'";
constexpr const char *kNibbleIn = "(";

constexpr const char *kHeader =
    "$version pexusim simulated bus $end\n"
    // One time step per port access; a real port access takes about 1 us.
    "$timescale 1us $end\n"
    "$scope module port $end\n"
    "$var wire 8 ! data [7:0] $end\n"
    "$var wire 1 \" cs1 $end\n"
    "$var wire 1 # cs2 $end\n"
    "$var wire 1 $ cs3 $end\n"
    "$var wire 1 % clock $end\n"
    "$var wire 4 & nibble_out [3:0] $end\n"
    "$var wire 8 ' status [7:0] $end\n"
    "$var wire 4 ( nibble_in [3:0] $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n";

unsigned bit(unsigned byte, unsigned mask) { return (byte & mask) ? 1u : 0u; }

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
    std::fputs("#0\n$dumpvars\n", file_);
    vector(kData, data_, 8);
    scalar(kChipSelect1, 0);
    scalar(kChipSelect2, 0);
    scalar(kChipSelect3, 0);
    scalar(kClock, 0);
    vector(kNibbleOut, 0, 4);
    vector(kStatus, status_, 8);
    vector(kNibbleIn, static_cast<unsigned>(nibbleFromStatus(status_)), 4);
    std::fputs("$end\n", file_);
    return true;
}

void LineTrace::close() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
}

void LineTrace::stamp(std::uint64_t time) {
    if (time == stamped_) return;
    std::fprintf(file_, "#%llu\n", static_cast<unsigned long long>(time));
    stamped_ = time;
}

void LineTrace::vector(const char *id, unsigned value, int width) {
    char bits[9];
    for (int i = 0; i < width; ++i) bits[i] = (value >> (width - 1 - i)) & 1u ? '1' : '0';
    bits[width] = '\0';
    std::fprintf(file_, "b%s %s\n", bits, id);
}

void LineTrace::scalar(const char *id, unsigned value) { std::fprintf(file_, "%u%s\n", value, id); }

void LineTrace::dataWritten(std::uint64_t time, std::uint8_t data) {
    if (file_ == nullptr || data == data_) return;
    stamp(time);
    const unsigned changed = static_cast<unsigned>(data ^ data_);
    vector(kData, data, 8);
    const struct {
        const char *id;
        unsigned mask;
    } lines[] = {{kChipSelect1, kChipSelect1Bit},
                 {kChipSelect2, kChipSelect2Bit},
                 {kChipSelect3, kChipSelect3Bit},
                 {kClock, kClockBit}};
    for (const auto &line : lines)
        if (changed & line.mask) scalar(line.id, bit(data, line.mask));
    if (changed & (kNibbleMask << kNibbleShift)) vector(kNibbleOut, (data >> kNibbleShift) & kNibbleMask, 4);
    data_ = data;
}

void LineTrace::statusRead(std::uint64_t time, std::uint8_t status) {
    if (file_ == nullptr || status == status_) return;
    stamp(time);
    vector(kStatus, status, 8);
    if (nibbleFromStatus(status) != nibbleFromStatus(status_))
        vector(kNibbleIn, static_cast<unsigned>(nibbleFromStatus(status)), 4);
    status_ = status;
}

} // namespace pexusim
