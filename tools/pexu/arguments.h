// Command-line vocabulary shared by the commands: exit statuses, number
// arguments (decimal or 0x hex, checked against a range), the common link
// options, and the table each command registers itself in.
#ifndef PEXUCLI_ARGUMENTS_H
#define PEXUCLI_ARGUMENTS_H

#include "link_settings.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace pexucli {

enum ExitStatus { kSuccess = 0, kDeviceFailed = 1, kUsageError = 2 };

// Bus addressing ranges.
constexpr int kMaxDevice = 15;
constexpr int kMaxEndpoint = 15;
constexpr int kMaxValue = 0xFFFF;

// Decimal, or hexadecimal after "0x"; no sign for hex, no octal. False when
// the text is no such number or does not fit in a long long.
bool parseInteger(const std::string &text, long long &value);

// CLI11 transformer: accepts a number in [minimum, maximum] and hands it on
// in decimal; otherwise the option (or positional argument) is refused
// with a message that names it.
CLI::Validator integerIn(long long minimum, long long maximum);

// Options every command takes.
struct Context {
    LinkOverrides given;
    bool json = false;
};

// Which link options a command takes; --instance and --json come always.
enum LinkOptions : unsigned {
    kPortOption = 1u << 0,
    kCsOption = 1u << 1,
    kTimingOptions = 1u << 2, // --speed and --pause
    kAllLinkOptions = kPortOption | kCsOption | kTimingOptions,
};

// Add the link options chosen, --instance and --json to a command.
void addCommonOptions(CLI::App &command, Context &context, unsigned linkOptions);

// Add a positional int argument (or an option, when name starts with "-")
// with a range.
CLI::Option *addInteger(CLI::App &command, const std::string &name, int &target, long long minimum,
                        long long maximum, const std::string &description);

// The name a mistyped word most likely meant: the one within a small
// number of edits (a swap of neighbours counts as one), or the only one it
// begins; empty when there is none.
std::string closestMatch(const std::string &word, const std::vector<std::string> &names);

struct Command {
    CLI::App *app = nullptr;
    std::function<int(const Context &)> run;
};

} // namespace pexucli

#endif /* PEXUCLI_ARGUMENTS_H */
