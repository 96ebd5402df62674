// libFuzzer target for libpexucall's C interface, against the simulated
// bus: any entry with any ints must answer one of its documented statuses,
// keep its text inside the buffer (NUL-terminated within size), and never
// crash, overflow or read out of bounds.
//
// Input layout: a sequence of calls, each an entry byte, a text size byte
// and the entry's ints, 4 bytes each (little-endian); missing bytes are 0.
// The binding stays from one input to the next unless an input releases it
// (loading the simulator again for each input would be most of the work).
#include "pexu_commands.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxText = 64;
constexpr int kGuard = 16;
constexpr int kRoom = 8; // readings a watch sample may take

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int number() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return static_cast<int>(value);
    }

private:
    const std::uint8_t *data_;
    std::size_t size_, at_ = 0;
};

// A text buffer with guard bytes after the size the entry is given.
class Text {
public:
    explicit Text(int size) : size_(size), bytes_(static_cast<std::size_t>(size + kGuard), '\x5a') {}
    char *data() { return size_ > 0 ? bytes_.data() : nullptr; }
    int size() const { return size_; }
    void check() const {
        for (int i = size_; i < size_ + kGuard; ++i)
            if (bytes_[static_cast<std::size_t>(i)] != '\x5a') std::abort(); // wrote past the buffer
        if (size_ > 0 && std::memchr(bytes_.data(), '\0', static_cast<std::size_t>(size_)) == nullptr)
            std::abort(); // no NUL within size
    }

private:
    int size_;
    std::vector<char> bytes_;
};

void expectStatus(int status, int highest) {
    if (status < 0 || status > highest) std::abort();
}

void oneCall(Input &in, std::vector<int> &jobs) {
    const int entry = in.byte() % 13;
    Text text(in.byte() % (kMaxText + 1));
    int out[48] = {0};
    // A job number: one handed out before, or any.
    auto job = [&] {
        const std::uint8_t pick = in.byte();
        return !jobs.empty() && pick < 200 ? jobs[pick % jobs.size()] : in.number();
    };
    const int given = in.number(), port = in.number(), cs = in.number(), speed = in.number(),
              pause = in.number(), instance = in.number();
    switch (entry) {
    case 0:
        expectStatus(
            PEXU_CmdResolveLink(given, port, cs, speed, pause, instance, out, text.data(), text.size()),
            PEXU_CMD_USAGE);
        break;
    case 1:
        expectStatus(PEXU_CmdScan(given, port, cs, instance, out, out, text.data(), text.size()),
                     PEXU_CMD_USAGE);
        break;
    case 2: {
        const int device = in.number(), endpoint = in.number(), value = in.number();
        expectStatus(PEXU_CmdTransfer(given, port, cs, speed, pause, instance, device, endpoint, value, out,
                                      text.data(), text.size()),
                     PEXU_CMD_USAGE);
        break;
    }
    case 3: {
        const int device = in.number(), address = in.number(), value = in.number();
        expectStatus(PEXU_CmdConfig(given, port, cs, speed, pause, instance, device, address, value, out,
                                    text.data(), text.size()),
                     PEXU_CMD_USAGE);
        break;
    }
    case 4: {
        const int device = in.number(), transactions = in.number(), maxSpeed = in.number(),
                  maxPause = in.number(), seedGiven = in.number(), seed = in.number();
        int number = 0;
        const int status = PEXU_CmdTuneStart(given, port, cs, instance, device, transactions, maxSpeed,
                                             maxPause, seedGiven, seed, &number, text.data(), text.size());
        expectStatus(status, PEXU_CMD_USAGE);
        if (status == PEXU_CMD_OK) jobs.push_back(number);
        break;
    }
    case 5: {
        const int number = job(), budget = in.byte() % 50;
        expectStatus(PEXU_CmdTuneStep(number, budget, out, text.data(), text.size()), PEXU_CMD_TUNE_TRYING);
        break;
    }
    case 6: expectStatus(PEXU_CmdTuneResult(job(), out, text.data(), text.size()), PEXU_CMD_USAGE); break;
    case 7: expectStatus(PEXU_CmdTuneWrite(job(), text.data(), text.size()), PEXU_CMD_USAGE); break;
    case 8: {
        const int device = in.number(), endpoint = in.number(), rate = in.number();
        int number = 0;
        const int status = PEXU_CmdWatchStart(given, port, cs, speed, pause, instance, device, endpoint, rate,
                                              &number, text.data(), text.size());
        expectStatus(status, PEXU_CMD_USAGE);
        if (status == PEXU_CMD_OK) jobs.push_back(number);
        break;
    }
    case 9: {
        int milliseconds[kRoom], values[kRoom];
        const int number = job(), room = in.byte() % (kRoom + 1), wait = in.byte() % 3;
        const int taken = PEXU_CmdWatchSample(number, room, wait, milliseconds, values);
        if (taken < 0 || taken > kRoom) std::abort();
        return; // no text
    }
    case 10: expectStatus(PEXU_CmdWatchSummary(job(), out, text.data(), text.size()), PEXU_CMD_USAGE); break;
    case 11: PEXU_CmdRelease(); return; // no text
    default: {
        char number[16];
        const int argument = in.number(), value = in.number();
        std::snprintf(number, sizeof number, "%d", value);
        expectStatus(PEXU_CmdParseArgument(argument, number, out, text.data(), text.size()), PEXU_CMD_USAGE);
        break;
    }
    }
    text.check();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("PEXU_PORT_LIBRARY", PEXU_SIMULATOR_PATH, 1);
    unsetenv("PEXU_SIM_CONFIG");
    // A folder of its own, for pexusettings.conf and what a tuning writes.
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pexu-fuzz-calls-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr || chdir(folder.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in(data, size);
    std::vector<int> jobs;
    for (int calls = 0; in.more() && calls < 16; ++calls) oneCall(in, jobs);
    for (const int number : jobs) {
        PEXU_CmdTuneEnd(number);
        PEXU_CmdWatchEnd(number);
    }
    return 0;
}
