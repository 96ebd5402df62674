// The bench commands themselves, in C++: scan, one transfer, the
// configuration handshake, tuning and watching. Each works on the port the
// caller bound (bus_session.h) and says in the user's words what failed.
#ifndef PEXUCMD_BUS_COMMANDS_H
#define PEXUCMD_BUS_COMMANDS_H

#include "bus_wire.h"
#include "link_settings.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct PEXU_Pacer; // libpexu's pacer (pexu.h)

namespace pexucmd {

using pexu::wire::kChipLines;
using pexu::wire::kDevicesPerLine;

// Which devices answered the presence probe, by line and address.
using ScanResult = std::array<bool, kChipLines * kDevicesPerLine>;

// Probe every address of the line cs, or of every line when cs is empty.
ScanResult scan(const LinkSettings &link, std::optional<int> cs);

// "no device answered at port 0x0378"
std::string noDeviceText(const LinkSettings &link);

// One transaction; the reply, or -1 with problem set.
int transfer(const LinkSettings &link, int device, int endpoint, int value, std::string &problem);

// One configuration handshake; the reply byte, or -1 with problem set.
int configure(const LinkSettings &link, int device, int address, int value, std::string &problem);

struct Timing {
    int speedfactor, pausefactor;
};

// One try of a timing: a priming transaction, then `transactions` ones whose
// echo is checked, the last of them writing 0 so the echo register is left
// as the presence probe leaves it.
struct TryResult {
    Timing timing{};
    bool ok = true;
    int failedAt = 0;  // 1-based transaction number, 0 when ok
    int expected = -1; // for a wrong echo
    int got = -1;      // -1: no valid frame
};

// The search for the smallest working timing: the speedfactor with the
// most generous pause, then the pause with that speedfactor.
class Tuning {
public:
    struct Limits {
        int transactions, maxSpeedfactor, maxPausefactor;
    };
    Tuning(const LinkSettings &link, std::optional<int> instance, int device, Limits limits,
           std::uint32_t seed);

    std::string heading() const;
    // Run up to `budget` transactions of the current try (starting the next
    // one when none runs). Finished: result holds the try; Running: the try
    // goes on, done of total transactions are through; Over: nothing ran,
    // the search is over.
    enum class Step { Over, Finished, Running };
    Step step(int budget, TryResult &result, int &done, int &total);
    std::string describe(const TryResult &result) const;
    bool found() const { return found_.speedfactor >= 0 && found_.pausefactor >= 0; }
    Timing timing() const { return found_; }
    std::uint32_t seed() const { return seed_; }
    // "smallest working: ..." or why nothing was found.
    std::string resultText() const;
    // Store the timing found in the settings file; false and text on failure.
    bool write(std::string &text) const;

private:
    // Advance the search past the try just finished.
    void advance(const TryResult &result);
    int randomValue() { return values_(random_); }

    LinkSettings link_;
    std::optional<int> instance_;
    int device_;
    Limits limits_;
    std::uint32_t seed_;
    std::mt19937 random_;
    std::uniform_int_distribution<int> values_;
    Timing next_{0, 0};
    Timing found_{-1, -1};
    bool over_ = false;
    // The try under way: transactions through so far, and the value the
    // next echo must return.
    bool running_ = false;
    TryResult current_;
    int through_ = 0;
    int previous_ = -1;
};

// Readings of one endpoint at a steady rate from the moment it is made,
// the first at once.
class Watch {
public:
    Watch(const LinkSettings &link, int device, int endpoint, double rate);

    struct Reading {
        double seconds; // since the start
        int value;      // -1: failed
    };
    // The readings due within wait, at most room, sleeping until each is due.
    std::vector<Reading> sample(int room, std::chrono::milliseconds wait);

    int readings() const { return readings_; }
    int failures() const { return failures_; }
    // Readings per second reached so far.
    double rateReached() const;
    // Empty, or "3 of 120 readings of ... endpoint 4 failed".
    std::string failureText() const;

private:
    LinkSettings link_;
    int device_, endpoint_;
    std::unique_ptr<PEXU_Pacer, void (*)(PEXU_Pacer *)> pacer_;
    double lastSeconds_ = 0;
    int readings_ = 0, failures_ = 0;
};

} // namespace pexucmd

#endif /* PEXUCMD_BUS_COMMANDS_H */
