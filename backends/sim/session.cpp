#include "session.h"

#include <cstdio>
#include <cstdlib>

#include "this_process.h"

namespace pexusim {
namespace {

unsigned long long processId() { return pexu::currentProcessId(); }

void setVariable(const char *name, const std::string &value) { pexu::setEnvironment(name, value.c_str()); }

// Reads one decimal number at text[at...] followed by a space; false for
// anything else, a number beyond 64 bits included.
bool numberAt(const std::string &text, std::size_t &at, std::uint64_t &out) {
    const std::size_t space = text.find(' ', at);
    if (space == std::string::npos || space == at) return false;
    std::uint64_t value = 0;
    for (std::size_t i = at; i < space; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    at = space + 1;
    return true;
}

} // namespace

// The value: "<pid> <count> <number>... <path length> <path><text>".
bool restoreSession(const char *variable, const std::string &path, std::size_t count, SessionState &state) {
    const char *saved = std::getenv(variable);
    if (saved == nullptr) return false;
    const std::string value = saved;
    std::size_t at = 0;
    std::uint64_t pid = 0, savedCount = 0, pathLength = 0;
    if (!numberAt(value, at, pid) || pid != processId()) return false;
    if (!numberAt(value, at, savedCount) || savedCount != count) return false;
    std::vector<std::uint64_t> numbers(count);
    for (std::uint64_t &n : numbers)
        if (!numberAt(value, at, n)) return false;
    if (!numberAt(value, at, pathLength) || value.compare(at, pathLength, path) != 0 ||
        pathLength != path.size())
        return false;
    state.path = path;
    state.numbers = numbers;
    state.text = value.substr(at + pathLength);
    return true;
}

void saveSession(const char *variable, const SessionState &state) {
    char number[32];
    std::snprintf(number, sizeof number, "%llu %llu ", processId(),
                  static_cast<unsigned long long>(state.numbers.size()));
    std::string value = number;
    for (std::uint64_t n : state.numbers) {
        std::snprintf(number, sizeof number, "%llu ", static_cast<unsigned long long>(n));
        value += number;
    }
    std::snprintf(number, sizeof number, "%llu ", static_cast<unsigned long long>(state.path.size()));
    value += number;
    value += state.path;
    value += state.text;
    setVariable(variable, value);
}

void forgetSession(const char *variable) { setVariable(variable, ""); }

} // namespace pexusim
