#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace pexucli {

bool parseInteger(const std::string &text, long long &value) {
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const std::size_t first = (!hex && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
    if (digits.size() <= first) return false;
    for (std::size_t i = first; i < digits.size(); ++i) {
        const char c = digits[i];
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hexLetter)) return false;
    }
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(digits.c_str(), &end, hex ? 16 : 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

CLI::Validator integerIn(long long minimum, long long maximum) {
    const std::string range = std::to_string(minimum) + " to " + std::to_string(maximum);
    return CLI::Validator(
        [minimum, maximum, range](std::string &text) -> std::string {
            long long value = 0;
            if (!parseInteger(text, value))
                return "'" + text + "' is not a number (decimal, or hex after 0x)";
            if (value < minimum || value > maximum)
                return text + " is outside " + range;
            text = std::to_string(value);
            return {};
        },
        "");
}

CLI::Option *addInteger(CLI::App &command, const std::string &name, int &target,
                        long long minimum, long long maximum, const std::string &description) {
    CLI::Option *option = command.add_option(name, target, description);
    option->transform(integerIn(minimum, maximum));
    if (name[0] != '-') option->required();
    return option;
}

namespace {

void addOverride(CLI::App &command, const std::string &name, std::optional<int> &target,
                 long long minimum, long long maximum, const std::string &description) {
    command.add_option_function<int>(name, [&target](const int &value) { target = value; },
                                     description)
        ->transform(integerIn(minimum, maximum));
}

} // namespace

void addCommonOptions(CLI::App &command, Context &context, unsigned linkOptions) {
    LinkOverrides &given = context.given;
    if (linkOptions & kPortOption)
        addOverride(command, "--port", given.port, 0, kMaxPort,
                    "Parallel port base address (default 888 = 0x378)");
    if (linkOptions & kCsOption)
        addOverride(command, "--cs", given.cs, kMinCs, kMaxCs, "Chip select line (default 1)");
    if (linkOptions & kTimingOptions) {
        addOverride(command, "--speed", given.speedfactor, 0, kMaxTimingFactor,
                    "speedfactor: status reads before each sample (default 10)");
        addOverride(command, "--pause", given.pausefactor, 0, kMaxTimingFactor,
                    "pausefactor: status reads in the closing cycle (default 50)");
    }
    addOverride(command, "--instance", given.instance, INT_MIN, INT_MAX,
                "Also read the instance keys pexu_port<N>, pexu_cs<N>, ... of pexusettings.conf");
    command.add_flag("--json", context.json, "Print the result as JSON");
}

} // namespace pexucli
