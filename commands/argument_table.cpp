#include "argument_table.h"

#include "link_settings.h"
#include "pexu_commands.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace pexucmd {
namespace {

constexpr long long kMaxTransactions = 1000000;
constexpr long long kMaxSeed = 0xFFFFFFFFLL;
constexpr double kMinRate = PEXU_CMD_MIN_RATE_MILLI / 1000.0;
constexpr double kMaxRate = PEXU_CMD_MAX_RATE_MILLI / 1000.0;

ArgumentRange ofSetting(pexu::LinkSetting setting) {
    const pexu::SettingRange &range = pexu::settingRange(setting);
    return {range.lowest, range.highest};
}

std::string decimal(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

} // namespace

bool argumentRange(int argument, ArgumentRange &range) {
    switch (argument) {
    case PEXU_CMD_PORT: range = ofSetting(pexu::kPortSetting); return true;
    case PEXU_CMD_CS: range = ofSetting(pexu::kCsSetting); return true;
    case PEXU_CMD_SPEEDFACTOR:
    case PEXU_CMD_MAX_SPEEDFACTOR: range = ofSetting(pexu::kSpeedfactorSetting); return true;
    case PEXU_CMD_PAUSEFACTOR:
    case PEXU_CMD_MAX_PAUSEFACTOR: range = ofSetting(pexu::kPausefactorSetting); return true;
    case PEXU_CMD_INSTANCE: range = {INT_MIN, INT_MAX}; return true;
    case PEXU_CMD_DEVICE: range = {0, kMaxDevice}; return true;
    case PEXU_CMD_ENDPOINT: range = {0, kMaxEndpoint}; return true;
    case PEXU_CMD_VALUE: range = {0, kMaxValue}; return true;
    case PEXU_CMD_CONFIG_ADDRESS: range = {0, kMaxConfigAddress}; return true;
    case PEXU_CMD_CONFIG_VALUE: range = {0, kMaxConfigValue}; return true;
    case PEXU_CMD_TRANSACTIONS: range = {1, kMaxTransactions}; return true;
    case PEXU_CMD_SEED: range = {0, kMaxSeed}; return true;
    case PEXU_CMD_COUNT: range = {0, INT_MAX}; return true;
    default: return false;
    }
}

const char *argumentName(int argument) {
    static const char *const names[PEXU_CMD_ARGUMENT_COUNT] = {
        "port",  "cs",      "speedfactor", "pausefactor",  "instance",        "device",          "endpoint",
        "value", "address", "value",       "transactions", "max speedfactor", "max pausefactor", "seed",
        "count"};
    return argument >= 0 && argument < PEXU_CMD_ARGUMENT_COUNT ? names[argument] : "argument";
}

std::string checkValue(int argument, long long value) {
    ArgumentRange range{};
    if (!argumentRange(argument, range)) return "no such argument";
    if (value >= range.minimum && value <= range.maximum) return {};
    return std::string(argumentName(argument)) + ": " + std::to_string(value) + " is outside " +
           std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
}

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

std::string checkArgument(int argument, const std::string &text, long long &value) {
    ArgumentRange range{};
    if (!argumentRange(argument, range)) return "no such argument";
    if (!parseInteger(text, value)) return "'" + text + "' is not a number (decimal, or hex after 0x)";
    if (value < range.minimum || value > range.maximum)
        return text + " is outside " + std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
    return {};
}

std::string checkRate(const std::string &text, double &rate) {
    char *end = nullptr;
    rate = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return "'" + text + "' is not a number";
    if (rate >= kMinRate && rate <= kMaxRate) return {};
    return text + " is outside " + rateRangeText();
}

std::string checkRateMilli(int rateMilli) {
    if (rateMilli >= PEXU_CMD_MIN_RATE_MILLI && rateMilli <= PEXU_CMD_MAX_RATE_MILLI) return {};
    return "the rate is outside " + rateRangeText();
}

std::string rateRangeText() {
    return decimal(kMinRate) + " to " + decimal(kMaxRate) + " readings per second";
}

} // namespace pexucmd
