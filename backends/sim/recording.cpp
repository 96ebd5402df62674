// Reader of recorded sessions in the Value Change Dump format. It knows the
// wires by their names (those the simulator's trace writes), so any tool's
// dump with the same names reads the same; other wires are skipped.
#include "recording.h"

#include "regular_file.h"
#include "wire.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>

namespace pexusim {
namespace {

// A recording longer than this is refused rather than read into memory.
constexpr long long kMaxRecordingBytes = 256ll * 1024 * 1024;
constexpr std::size_t kMaxReportedErrors = 20;
// The comment the simulator's trace carries; older traces say who wrote them.
constexpr const char *kAccessTimeComment = "each time step is one port access";
constexpr const char *kSimulatorVersion = "pexusim";

enum class Target { Data, Status, ReplyNibble, ReadMark, WriteMark };

// Where a wire's value goes: bits of a register, or of the reply nibble.
struct Wire {
    Target target;
    unsigned firstBit;
    unsigned width;
};

const std::map<std::string, Wire> &knownWires() {
    static const std::map<std::string, Wire> wires = {
        {"cs1", {Target::Data, 2, 1}},
        {"cs2", {Target::Data, 1, 1}},
        {"cs3", {Target::Data, 0, 1}},
        {"clock", {Target::Data, 3, 1}},
        {"out0", {Target::Data, kNibbleShift + 0, 1}},
        {"out1", {Target::Data, kNibbleShift + 1, 1}},
        {"out2", {Target::Data, kNibbleShift + 2, 1}},
        {"out3", {Target::Data, kNibbleShift + 3, 1}},
        {"status4", {Target::Status, 4, 1}},
        {"status5", {Target::Status, 5, 1}},
        {"status6", {Target::Status, 6, 1}},
        {"status7_busy", {Target::Status, 7, 1}},
        {"in0", {Target::ReplyNibble, 0, 1}},
        {"in1", {Target::ReplyNibble, 1, 1}},
        {"in2", {Target::ReplyNibble, 2, 1}},
        {"in3", {Target::ReplyNibble, 3, 1}},
        // A recording on real hardware also has the status register's low
        // lines, and a wire for each direction that flips at every access.
        {"status0", {Target::Status, 0, 1}},
        {"status1", {Target::Status, 1, 1}},
        {"status2", {Target::Status, 2, 1}},
        {"status3", {Target::Status, 3, 1}},
        {"read", {Target::ReadMark, 0, 1}},
        {"write", {Target::WriteMark, 0, 1}},
        // Whole registers, as a tool that dumps bytes may name them.
        {"data", {Target::Data, 0, 8}},
        {"status", {Target::Status, 0, 8}},
    };
    return wires;
}

class Tokens {
public:
    explicit Tokens(const std::string &text) : text_(text) {}

    // The next word, or false at the end of the text.
    bool next(std::string &word) {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            if (text_[at_] == '\n') ++line_;
            ++at_;
        }
        if (at_ >= text_.size()) return false;
        const std::size_t start = at_;
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        word.assign(text_, start, at_ - start);
        return true;
    }
    int line() const { return line_; }

private:
    const std::string &text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

bool parseTime(const std::string &digits, std::uint64_t &out) {
    if (digits.empty()) return false;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

class Reader {
public:
    Reader(const std::string &text, const std::string &source, Recording &recording,
           std::vector<std::string> &errors)
        : tokens_(text), source_(source), recording_(recording), errors_(errors) {}

    void read() {
        std::string word;
        while (tokens_.next(word) && !stopped()) {
            if (!inBody_) {
                header(word);
            } else {
                body(word);
            }
        }
        if (stopped()) return;
        if (!inBody_) return error("no $enddefinitions: not a value change dump");
        finishTime();
        checkWires();
    }

private:
    bool stopped() const { return errors_.size() >= errorsBefore_ + kMaxReportedErrors; }

    void error(const std::string &reason, int at = 0) {
        char line[24];
        std::snprintf(line, sizeof line, ":%d: ", at != 0 ? at : tokens_.line());
        errors_.push_back(source_ + line + reason);
    }

    // The words of a $keyword ... $end section.
    std::vector<std::string> section(const std::string &keyword) {
        std::vector<std::string> words;
        std::string word;
        while (tokens_.next(word)) {
            if (word == "$end") return words;
            words.push_back(word);
        }
        error(keyword + " has no $end");
        return words;
    }

    static std::string joined(const std::vector<std::string> &words) {
        std::string text;
        for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
        return text;
    }

    void header(const std::string &word) {
        if (word == "$enddefinitions") {
            definitionsEnd_ = tokens_.line();
            section(word);
            inBody_ = true;
            return;
        }
        if (word.empty() || word[0] != '$') return error("\"" + word + "\" outside any $section");
        const std::vector<std::string> words = section(word);
        if (word == "$var") return variable(words);
        if (word == "$timescale") {
            std::string unit;
            for (const std::string &w : words) unit += w;
            recording_.timeUnit = unit;
            return;
        }
        const std::string text = joined(words);
        if ((word == "$comment" && text.find(kAccessTimeComment) != std::string::npos) ||
            (word == "$version" && text.compare(0, std::strlen(kSimulatorVersion), kSimulatorVersion) == 0))
            recording_.timeCountsAccesses = true;
    }

    // $var kind width id name [range] $end
    void variable(const std::vector<std::string> &words) {
        if (words.size() < 4) return error("$var needs a kind, a width, an id and a name");
        const auto known = knownWires().find(words[3]);
        if (known == knownWires().end()) return; // a wire the replay does not need
        if (known->second.target == Target::ReadMark || known->second.target == Target::WriteMark)
            marked_ = named_.count(known->second.target == Target::ReadMark ? "write" : "read") != 0;
        if (words[1] != std::to_string(known->second.width))
            return error("wire \"" + words[3] + "\" must be " + std::to_string(known->second.width) + " bit" +
                         (known->second.width == 1 ? "" : "s") + " wide");
        wires_[words[2]].push_back(known->second);
        named_[known->first] = true;
    }

    void body(const std::string &word) {
        switch (word[0]) {
        case '#': return time(word.substr(1));
        case '$':
            // $dumpvars, $dumpall, $dumpon, $dumpoff hold plain value
            // changes; their $end closes nothing else.
            if (word == "$comment") bodyComment(section(word));
            return;
        case '0':
        case '1':
        case 'x':
        case 'X':
        case 'z':
        case 'Z': return scalar(word[0], word.substr(1));
        case 'b':
        case 'B': {
            std::string id;
            if (!tokens_.next(id)) return error("vector value without a wire id");
            return vector(word.substr(1), id);
        }
        case 'r':
        case 'R': {
            std::string id;
            tokens_.next(id); // real values carry nothing of the port
            return;
        }
        default: return error("\"" + word + "\" is not a value change");
        }
    }

    // A marked recording names an access elsewhere than the port's two
    // registers in a comment: "read 0x037A 0xFF", "write 0x037A 0x04".
    void bodyComment(const std::vector<std::string> &words) {
        if (words.size() >= 2 && (words[0] == "read" || words[0] == "write") &&
            words[1].compare(0, 2, "0x") == 0)
            ++elsewhere_;
    }

    void time(const std::string &digits) {
        std::uint64_t t = 0;
        if (!parseTime(digits, t)) return error("\"#" + digits + "\" is not a time");
        if (t < now_) return error("time goes back from #" + std::to_string(now_) + " to #" + digits);
        if (t != now_) finishTime();
        now_ = t;
    }

    // Unknown and floating levels: a data line the host drives is taken as
    // low, a status line as high, as an undriven line floats.
    void assign(const Wire &wire, unsigned value, unsigned undefinedMask) {
        const unsigned mask = ((1u << wire.width) - 1u) << wire.firstBit;
        std::uint8_t &target = wire.target == Target::Data        ? data_
                               : wire.target == Target::Status    ? status_
                               : wire.target == Target::ReadMark  ? readMark_
                               : wire.target == Target::WriteMark ? writeMark_
                                                                  : nibble_;
        const unsigned fill = wire.target == Target::Data ? 0u : mask;
        const unsigned bits = ((value << wire.firstBit) & mask & ~(undefinedMask << wire.firstBit)) |
                              (fill & (undefinedMask << wire.firstBit));
        target = static_cast<std::uint8_t>((target & ~mask) | bits);
    }

    void scalar(char level, const std::string &id) {
        const auto found = wires_.find(id);
        if (found == wires_.end()) return;
        const bool undefined = level != '0' && level != '1';
        for (const Wire &wire : found->second) assign(wire, level == '1' ? 1u : 0u, undefined ? 1u : 0u);
    }

    void vector(const std::string &bits, const std::string &id) {
        const auto found = wires_.find(id);
        if (found == wires_.end()) return;
        unsigned value = 0, undefined = 0;
        for (char c : bits) {
            value <<= 1;
            undefined <<= 1;
            if (c == '1')
                value |= 1u;
            else if (c != '0')
                undefined |= 1u;
        }
        for (const Wire &wire : found->second) assign(wire, value, undefined);
    }

    // The registers as they stand at the end of the time step now_.
    std::uint8_t statusNow() const {
        if (hasStatusLines())
            return static_cast<std::uint8_t>(status_ | (named_.count("status0") ? 0u : kStatusUnusedLines));
        return statusForNibble(nibble_);
    }
    bool hasStatusLines() const {
        return named_.count("status") || (named_.count("status4") && named_.count("status5") &&
                                          named_.count("status6") && named_.count("status7_busy"));
    }

    void finishTime() {
        const std::uint8_t status = statusNow();
        if (!started_) {
            started_ = true;
            recording_.initialData = last_.data = data_;
            recording_.initialStatus = last_.status = status;
            lastReadMark_ = readMark_;
            lastWriteMark_ = writeMark_;
            if (marked_) recording_.timeCountsAccesses = true;
            if (now_ == 0) return;
        }
        if (!marked_) return addChange(now_, data_, status);
        // One access per step; a write before a read should both come in one.
        if (writeMark_ != lastWriteMark_) {
            addAccess(AccessKind::DataWrite);
            addChange(recording_.accesses.size(), data_, last_.status);
        }
        if (readMark_ != lastReadMark_) {
            addAccess(AccessKind::StatusRead);
            addChange(recording_.accesses.size(), data_, status);
        }
        for (; elsewhere_ > 0; --elsewhere_) addAccess(AccessKind::Elsewhere);
        lastReadMark_ = readMark_;
        lastWriteMark_ = writeMark_;
    }

    void addChange(std::uint64_t time, std::uint8_t data, std::uint8_t status) {
        if (data == last_.data && status == last_.status) return;
        LineChange change;
        change.time = time;
        change.data = data;
        change.status = status;
        change.dataChanged = data != last_.data;
        change.statusChanged = status != last_.status;
        recording_.changes.push_back(change);
        last_ = change;
    }

    void addAccess(AccessKind kind) {
        const std::uint64_t steps = now_ - lastAccessTime_;
        lastAccessTime_ = now_;
        if (steps > 0xFFFFFFFFull) recording_.longSteps.emplace_back(recording_.accesses.size(), steps);
        recording_.stepsToAccess.push_back(static_cast<std::uint32_t>(steps > 0xFFFFFFFFull ? 0 : steps));
        recording_.accesses.push_back(kind);
    }

    void checkWires() {
        static const char *kDataWires[] = {"cs1", "cs2", "cs3", "clock", "out0", "out1", "out2", "out3"};
        std::string missing;
        if (!named_.count("data"))
            for (const char *name : kDataWires)
                if (!named_.count(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
        const bool replyLines =
            named_.count("in0") && named_.count("in1") && named_.count("in2") && named_.count("in3");
        if (!hasStatusLines() && !replyLines)
            missing += std::string(missing.empty() ? "" : ", ") +
                       "status4, status5, status6, status7_busy (or in0 to in3)";
        if (!missing.empty()) error("the recording lacks the wires " + missing, definitionsEnd_);
    }

    Tokens tokens_;
    const std::string &source_;
    Recording &recording_;
    std::vector<std::string> &errors_;
    const std::size_t errorsBefore_ = errors_.size();
    std::map<std::string, std::vector<Wire>> wires_; // by the dump's id
    std::map<std::string, bool> named_;
    bool inBody_ = false;
    int definitionsEnd_ = 0;
    bool started_ = false;
    std::uint64_t now_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t status_ = kIdleStatus;
    std::uint8_t nibble_ = kIdleNibble;
    LineChange last_;
    // Marked recordings: the read and write wires, and accesses elsewhere.
    bool marked_ = false;
    std::uint8_t readMark_ = 0, writeMark_ = 0, lastReadMark_ = 0, lastWriteMark_ = 0;
    int elsewhere_ = 0;
    std::uint64_t lastAccessTime_ = 0;
};

} // namespace

std::uint64_t Recording::timeOfAccess(std::uint64_t access) const {
    std::uint64_t time = 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(access, accesses.size()));
    for (std::size_t i = 0; i < count; ++i) time += stepsToAccess[i];
    for (const auto &longStep : longSteps)
        if (longStep.first < count) time += longStep.second;
    return time;
}

bool parseRecording(const std::string &text, const std::string &source, Recording &recording,
                    std::vector<std::string> &errors) {
    const std::size_t errorsBefore = errors.size();
    recording = Recording{};
    recording.source = source;
    Reader(text, source, recording, errors).read();
    return errors.size() == errorsBefore;
}

bool loadRecording(const char *path, Recording &recording, std::vector<std::string> &errors) {
    std::FILE *file = pexu::openRegularFileForReading(path);
    if (file == nullptr) {
        errors.push_back(std::string(path) +
                         ":0: cannot open the recording (a regular file): " + std::strerror(errno));
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    bool tooLong = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (static_cast<long long>(text.size()) > kMaxRecordingBytes) {
            tooLong = true;
            break;
        }
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLong) {
        errors.push_back(std::string(path) + ":0: recording longer than " +
                         std::to_string(kMaxRecordingBytes / (1024 * 1024)) + " MB");
        return false;
    }
    if (readError) {
        errors.push_back(std::string(path) + ":0: cannot read the recording");
        return false;
    }
    return parseRecording(text, path, recording, errors);
}

} // namespace pexusim
