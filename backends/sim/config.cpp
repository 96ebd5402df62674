// Reader of the bus description. It reports every error it finds, with its
// line, and never fills in a guess: a description with any error is refused
// as a whole.
#include "config.h"

#include "regular_file.h"
#include "wire.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace pexusim {
namespace {

constexpr const char *kBuiltInBus = "# The built-in bus, used when PEXU_SIM_CONFIG names no file.\n"
                                    "port = 0x378\n"
                                    "\n"
                                    "[cs1 device1]\n"
                                    "ep2 = register\n"
                                    "ep3 = loopback from=2\n"
                                    "ep4 = counter start=0 step=1\n"
                                    "ep5 = sine offset=32768 amplitude=32767 period=64\n";

constexpr int kMaxValue = 0xFFFF;
constexpr int kMaxConfigByte = 0xFF;
constexpr int kMaxLatency = 1000000;
constexpr char kCommentMark = '#';

std::string trimmed(const std::string &text) {
    const char *spaces = " \t\r\n";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end > i) out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A whole number in decimal or with a 0x prefix in hexadecimal; no sign, no
// octal surprise for a leading zero.
bool parseNumber(const std::string &text, unsigned long long max, unsigned long long &out) {
    int base = 10;
    std::size_t digitsAt = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digitsAt = 2;
    }
    if (digitsAt >= text.size()) return false;
    unsigned long long value = 0;
    for (std::size_t i = digitsAt; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        const unsigned long long d = static_cast<unsigned long long>(digit);
        if (d > max || value > (max - d) / static_cast<unsigned long long>(base)) return false;
        value = value * static_cast<unsigned long long>(base) + d;
    }
    out = value;
    return true;
}

bool parseInt(const std::string &text, int max, int &out) {
    unsigned long long value = 0;
    if (!parseNumber(text, static_cast<unsigned long long>(max), value)) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseRate(const std::string &text, double &out) {
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 || value > 1) return false;
    out = value;
    return true;
}

// "<prefix><number>" with the number in [min, max], e.g. "ep7" or "cs2".
bool numberedName(const std::string &text, const char *prefix, int min, int max, int &out) {
    const std::size_t length = std::strlen(prefix);
    if (text.compare(0, length, prefix) != 0 || text.size() == length) return false;
    const std::string digits = text.substr(length);
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return parseInt(digits, max, out) && out >= min;
}

bool isAbsolutePath(const std::string &path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() > 1 && path[1] == ':'; // a Windows drive
}

// A recording named in a description is found beside it.
std::string recordingPath(const std::string &named, const std::string &source) {
    if (isAbsolutePath(named)) return named;
    const std::size_t slash = source.find_last_of("/\\");
    return slash == std::string::npos ? named : source.substr(0, slash + 1) + named;
}

class Parser {
public:
    Parser(const std::string &source, BusDescription &bus, std::vector<std::string> &errors)
        : source_(source), bus_(bus), errors_(errors) {}

    void line(int number, const std::string &raw) {
        line_ = number;
        const std::string text = trimmed(raw.substr(0, raw.find(kCommentMark)));
        if (text.empty()) return;
        if (text.front() == '[') return section(text);
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) return error("expected \"key = value\" or a [csN deviceM] section");
        const std::string key = trimmed(text.substr(0, equals));
        const std::string value = trimmed(text.substr(equals + 1));
        if (key.empty()) return error("missing key before \"=\"");
        if (value.empty()) return error("missing value for \"" + key + "\"");
        if (!firstTime(key)) return;
        switch (place_) {
        case Place::BusKeys: return busKey(key, value);
        case Place::DeviceKeys: return deviceKey(key, value);
        case Place::BrokenSection: return; // already reported at its header
        }
    }

private:
    void error(const std::string &reason) {
        errors_.push_back(source_ + ":" + std::to_string(line_) + ": " + reason);
    }

    // A key may be given once per section (or once before the first).
    bool firstTime(const std::string &key) {
        auto inserted = seen_.emplace(key, line_);
        if (inserted.second) return true;
        error("\"" + key + "\" given twice (first on line " + std::to_string(inserted.first->second) + ")");
        return false;
    }

    void section(const std::string &text) {
        // Keys up to the next valid header belong to no device; those of a
        // broken section would otherwise be reported as bus keys.
        place_ = Place::BrokenSection;
        seen_.clear();
        if (text.back() != ']') return error("section header must end with \"]\"");
        const std::vector<std::string> parts = words(text.substr(1, text.size() - 2));
        int line = 0, address = 0;
        if (parts.size() != 2 || !numberedName(parts[0], "cs", 1, kChipLines, line) ||
            !numberedName(parts[1], "device", 0, kDevicesPerLine - 1, address)) {
            return error("expected [csN deviceM] with N 1 to " + std::to_string(kChipLines) + " and M 0 to " +
                         std::to_string(kDevicesPerLine - 1));
        }
        const int id = line * kDevicesPerLine + address;
        auto inserted = sections_.emplace(id, line_);
        if (!inserted.second) {
            return error("cs" + std::to_string(line) + " device" + std::to_string(address) +
                         " described twice (first on line " + std::to_string(inserted.first->second) + ")");
        }
        if (replayLine_ != 0)
            return error("a replayed bus has no devices: the recording (line " + std::to_string(replayLine_) +
                         ") stands for them");
        DeviceDescription device;
        device.line = line;
        device.address = address;
        bus_.devices.push_back(device);
        place_ = Place::DeviceKeys;
    }

    void busKey(const std::string &key, const std::string &value) {
        if (key == "replay") return replayKey(value);
        if (key != "port")
            return error("unknown key \"" + key +
                         "\" (before any [csN deviceM] only \"port\" and \"replay\" are known)");
        if (!parseInt(value, kMaxValue, bus_.port))
            error("port must be a number 0 to " + std::to_string(kMaxValue) + " (0x378 or 888)");
    }

    void replayKey(const std::string &value) {
        bus_.replay = recordingPath(value, source_);
        replayLine_ = line_;
    }

    void deviceKey(const std::string &key, const std::string &value) {
        DeviceDescription &device = bus_.devices.back();
        int number = 0;
        if (numberedName(key, "ep", 0, kEndpoints - 1, number)) return endpointKey(device, number, value);
        if (numberedName(key, "config", 0, kConfigRegisters - 1, number)) {
            int byte = 0;
            if (!parseInt(value, kMaxConfigByte, byte))
                return error(key + " must be a number 0 to " + std::to_string(kMaxConfigByte));
            device.configRegisters[static_cast<std::size_t>(number)] = static_cast<std::uint8_t>(byte);
            return;
        }
        if (key == "fault") return faultKey(device, value);
        if (key == "latency") {
            if (!parseInt(value, kMaxLatency, device.latency))
                error("latency must be a number of status reads, 0 to " + std::to_string(kMaxLatency));
            return;
        }
        if (key == "bit_error_rate") {
            if (!parseRate(value, device.bitErrorRate)) error("bit_error_rate must be a number from 0 to 1");
            return;
        }
        if (key == "seed") {
            unsigned long long seed = 0;
            if (!parseNumber(value, ~0ull, seed)) return error("seed must be a whole number 0 to 2^64-1");
            device.seed = seed;
            return;
        }
        error("unknown device key \"" + key +
              "\" (known: ep2..ep14, config0..config255, fault, latency, "
              "bit_error_rate, seed)");
    }

    void faultKey(DeviceDescription &device, const std::string &value) {
        static const std::map<std::string, Fault> kFaults = {{"none", Fault::None},
                                                             {"absent", Fault::Absent},
                                                             {"never-ready", Fault::NeverReady},
                                                             {"never-ack", Fault::NeverAcknowledge}};
        const auto found = kFaults.find(value);
        if (found == kFaults.end()) return error("fault must be none, absent, never-ready or never-ack");
        device.fault = found->second;
    }

    struct RoleParameter {
        const char *name;
        int EndpointDescription::*field;
        bool required;
    };

    struct RoleSyntax {
        EndpointRole role;
        std::vector<RoleParameter> parameters;
    };

    void endpointKey(DeviceDescription &device, int endpoint, const std::string &value) {
        if (endpoint < kFirstFreeEndpoint || endpoint > kLastFreeEndpoint)
            return error("endpoints " + std::to_string(kCommandEndpoint) + ", " +
                         std::to_string(kStatusEndpoint) + " and " + std::to_string(kEchoEndpoint) +
                         " have fixed roles; only ep" + std::to_string(kFirstFreeEndpoint) + " to ep" +
                         std::to_string(kLastFreeEndpoint) + " can be set");
        static const std::map<std::string, RoleSyntax> kRoles = {
            {"register", {EndpointRole::Register, {{"initial", &EndpointDescription::initial, false}}}},
            {"constant", {EndpointRole::Constant, {{"value", &EndpointDescription::value, true}}}},
            {"counter",
             {EndpointRole::Counter,
              {{"start", &EndpointDescription::start, false}, {"step", &EndpointDescription::step, false}}}},
            {"sine",
             {EndpointRole::Sine,
              {{"offset", &EndpointDescription::offset, false},
               {"amplitude", &EndpointDescription::amplitude, true},
               {"period", &EndpointDescription::period, false}}}},
            {"square",
             {EndpointRole::Square,
              {{"low", &EndpointDescription::low, false},
               {"high", &EndpointDescription::high, false},
               {"period", &EndpointDescription::period, false}}}},
            {"loopback", {EndpointRole::Loopback, {{"from", &EndpointDescription::source, true}}}},
        };
        const std::vector<std::string> parts = words(value);
        const auto syntax = kRoles.find(parts[0]);
        if (syntax == kRoles.end())
            return error("unknown endpoint role \"" + parts[0] +
                         "\" (known: register, constant, counter, sine, square, loopback)");
        EndpointDescription description;
        description.role = syntax->second.role;
        std::map<std::string, bool> given;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::size_t equals = parts[i].find('=');
            const std::string name = parts[i].substr(0, equals);
            const RoleParameter *parameter = nullptr;
            for (const RoleParameter &p : syntax->second.parameters)
                if (name == p.name) parameter = &p;
            if (parameter == nullptr || equals == std::string::npos)
                return error("\"" + parts[i] + "\" is not a parameter of " + parts[0] + " (" +
                             parameterList(syntax->second) + ")");
            if (given[name]) return error("parameter \"" + name + "\" given twice");
            given[name] = true;
            if (!parseInt(parts[i].substr(equals + 1), kMaxValue, description.*(parameter->field)))
                return error(name + " must be a number 0 to " + std::to_string(kMaxValue));
        }
        for (const RoleParameter &p : syntax->second.parameters)
            if (p.required && !given[p.name]) return error(parts[0] + " needs " + p.name + "=...");
        if (!validRole(description, endpoint, parts[0])) return;
        device.endpoints[static_cast<std::size_t>(endpoint)] = description;
    }

    static std::string parameterList(const RoleSyntax &syntax) {
        std::string list;
        for (const RoleParameter &p : syntax.parameters)
            list += (list.empty() ? "" : ", ") + std::string(p.name) + "=";
        return list.empty() ? "none" : list;
    }

    bool validRole(const EndpointDescription &description, int endpoint, const std::string &role) {
        switch (description.role) {
        case EndpointRole::Sine:
            if (description.period < 1) return error("sine period must be at least 1 frame"), false;
            if (description.amplitude > description.offset ||
                description.offset + description.amplitude > kMaxValue)
                return error("sine offset-amplitude to offset+amplitude must stay within 0 to " +
                             std::to_string(kMaxValue)),
                       false;
            return true;
        case EndpointRole::Square:
            if (description.period < 2) return error("square period must be at least 2 frames"), false;
            return true;
        case EndpointRole::Loopback:
            if (description.source >= kEndpoints || description.source == endpoint)
                return error(role + " from= must name another endpoint, 0 to " +
                             std::to_string(kEndpoints - 1)),
                       false;
            return true;
        default: return true;
        }
    }

    const std::string &source_;
    BusDescription &bus_;
    std::vector<std::string> &errors_;
    int line_ = 0;
    // Where the keys of the current line belong: to the bus (before any
    // section), to the device of the last section (always bus_.devices'
    // last), or nowhere (under a refused section header).
    enum class Place { BusKeys, DeviceKeys, BrokenSection };
    Place place_ = Place::BusKeys;
    std::map<std::string, int> seen_;
    std::map<int, int> sections_;
    int replayLine_ = 0;
};

} // namespace

bool parseBusDescription(const std::string &text, const std::string &source, BusDescription &bus,
                         std::vector<std::string> &errors) {
    const std::size_t errorsBefore = errors.size();
    bus = BusDescription{};
    Parser parser(source, bus, errors);
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        parser.line(++number, text.substr(start, end - start));
        start = end + 1;
    }
    return errors.size() == errorsBefore;
}

bool loadBusDescription(const char *path, BusDescription &bus, std::vector<std::string> &errors) {
    const std::string where = std::string(path) + ":0: ";
    // A FIFO would hold the run until a writer came, and /dev/zero would
    // grow the text until memory ran out.
    pexu::OpenProblem problem = pexu::OpenProblem::None;
    std::FILE *file = pexu::openRegularFileForReading(path, pexu::FileMode::Binary, &problem);
    const int openError = errno;
    if (file == nullptr) {
        errors.push_back(where + (problem == pexu::OpenProblem::NotARegularFile
                                      ? std::string("not a regular file (a FIFO, a device or a folder)")
                                      : std::string("cannot open the file: ") + std::strerror(openError)));
        return false;
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while (text.size() <= kMaxDescriptionBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        errors.push_back(where + "cannot read the file");
        return false;
    }
    if (text.size() > kMaxDescriptionBytes) {
        errors.push_back(where + "larger than " + std::to_string(kMaxDescriptionBytes) +
                         " bytes, the most a bus description may hold");
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        errors.push_back(where + "not a text file (contains a NUL byte)");
        return false;
    }
    return parseBusDescription(text, path, bus, errors);
}

const char *builtInBusDescription() { return kBuiltInBus; }

} // namespace pexusim
