// Reader of recorded sessions in the Value Change Dump format. It knows the
// wires by their names (the table the simulator's trace and the recorder
// write), so any tool's dump with the same names reads the same; other
// wires are skipped. Of the file it keeps the wires' state (each
// identifier's wires, at most every wire of the table once) and, within a
// fixed budget, its steps.
#include "recording.h"

#include "step_cache.h"
#include "vcd_wires.h"
#include "wire.h"
#include "word_scanner.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace pexusim {
namespace {

using pexu::vcd::kWireCount;
using pexu::vcd::kWires;
using pexu::vcd::Line;
using pexu::vcd::wireNamed;

constexpr std::size_t kMaxReportedErrors = 20;
// More identifiers of the port's wires than any dump of its 22 lines needs.
constexpr std::size_t kMaxWireIds = 1024;
constexpr std::size_t kMaxTimescale = 32;
// The fast reading looks at lines within a window of the buffer, and stops
// short of its end by more than its longest line.
constexpr std::size_t kFastWindow = 4096;
constexpr std::size_t kFastMargin = 32;
constexpr std::uint8_t kIgnored = 0xFE; // an id of no wire the replay knows
constexpr std::uint8_t kSlow = 0xFF;    // an id the general reading takes
// The comment older traces carry instead of the mark; matched as it stands
// in the comment's text, words joined by single spaces.
constexpr const char *kAccessTimeWords[] = {"each", "time", "step", "is", "one", "port", "access"};
constexpr std::size_t kAccessTimeCount = sizeof kAccessTimeWords / sizeof kAccessTimeWords[0];

constexpr std::uint32_t bitOf(const char *name) { return 1u << wireNamed(name); }
constexpr std::uint32_t kDataWires = 0xFFu; // the table's first eight
constexpr std::uint32_t kWholeData = bitOf("data");
constexpr std::uint32_t kStatusLines =
    bitOf("status4") | bitOf("status5") | bitOf("status6") | bitOf("status7_busy");
constexpr std::uint32_t kReplyLines = bitOf("in0") | bitOf("in1") | bitOf("in2") | bitOf("in3");

std::string quoted(const Word &word) { return "\"" + quotedText(word.text, word.size, 40) + "\""; }

// The header's sections a dump may open with.
bool isHeaderKeyword(const Word &word) {
    static const char *kKeywords[] = {"$date", "$version", "$timescale", "$scope",
                                      "$var",  "$comment", "$upscope",   "$enddefinitions"};
    for (const char *keyword : kKeywords)
        if (word.is(keyword)) return true;
    return false;
}

// Distinct wires (indices into the table) one identifier stands for.
struct IdWires {
    unsigned char count = 0;
    unsigned char wire[kWireCount] = {};
};

class VcdStream : public KeptStepStream {
public:
    VcdStream(std::unique_ptr<ByteSource> source, const std::string &source_name, const StepKeeping &keeping)
        : KeptStepStream(keeping), source_(std::move(source)), scanner_(*source_) {
        facts_.source = source_name;
        batch_.reserve(kStepsPerBatch);
        start();
    }

    // Read it all once: the facts, and every problem into errors.
    bool check(std::vector<std::string> &errors) {
        errors_ = &errors;
        errorsBefore_ = errors.size();
        while (const RecordedStep *step = next()) {
            ++facts_.steps;
            facts_.changes += step->dataChanged || step->statusChanged;
            facts_.lastTime = step->time;
            cache_.add(*step);
        }
        cache_.finish();
        if (scanner_.failed()) error("cannot read the recording", 0);
        errors_ = &scratch_;
        return errors.size() == errorsBefore_;
    }

    // A recording whose steps the cache holds is replayed from there.
    bool rewind() override {
        if (rewindToKeptSteps()) return true;
        if (!scanner_.rewind()) return false;
        start();
        return true;
    }

private:
    void start() {
        batch_.clear();
        at_ = 0;
        scratch_.clear();
        errorsBefore_ = errors_->size();
        ids_.clear();
        longIds_.clear();
        for (short &id : singleIds_) id = -1;
        named_ = 0;
        inBody_ = started_ = marked_ = ended_ = false;
        firstWord_ = true;
        definitionsEnd_ = 0;
        now_ = 0;
        lines_[kData] = lines_[kReadFlip] = lines_[kWriteFlip] = 0;
        lines_[kStatus] = kIdleStatus;
        lines_[kNibble] = kIdleNibble;
        lastReadMark_ = lastWriteMark_ = 0;
        elsewhere_ = pendingElsewhere_ = pendingTime_ = 0;
        statusLines_ = stopped_ = false;
        unusedFill_ = 0;
        last_ = RecordedStep();
    }

    bool stopped() const { return stopped_ || errors_->size() >= errorsBefore_ + kMaxReportedErrors; }

    void error(const std::string &reason, unsigned long long at = ~0ull) {
        errors_->push_back(quotedText(facts_.source.data(), facts_.source.size()) + ":" +
                           std::to_string(at != ~0ull ? at : scanner_.line()) + ": " + reason);
    }

    bool refill() override {
        if (fromCache_) return refillFromKeptSteps();
        at_ = 0;
        batch_.clear();
        Word word;
        while (batch_.size() < kStepsPerBatch && !ended_) {
            if (pendingElsewhere_ > 0) {
                push(pendingTime_, last_.data, last_.status, AccessKind::Elsewhere);
                --pendingElsewhere_;
            } else if (stopped() || (errors_ == &scratch_ && !scratch_.empty())) {
                ended_ = true;
            } else if (inBody_ && fastBody()) {
                continue;
            } else if (!scanner_.next(word)) {
                finish();
            } else if (inBody_) {
                body(word);
            } else {
                header(word);
            }
        }
        return !batch_.empty();
    }

    void finish() {
        ended_ = true;
        if (!inBody_) return error("no $enddefinitions: not a value change dump");
        finishTime();
        checkWires();
    }

    // ---- Header ----------------------------------------------------------

    // The words of a $keyword ... $end section, each handed to take.
    template <class Take>
    void section(const Word &keyword, Take take) {
        const std::string name = keyword.str();
        Word word;
        std::size_t index = 0;
        while (scanner_.next(word)) {
            if (word.is("$end")) return;
            take(word, index++);
        }
        error(quotedText(name.data(), name.size(), 40) + " has no $end");
    }

    void header(const Word &word) {
        if (firstWord_) {
            firstWord_ = false;
            if (scanner_.beginsWith("\x1f\x8b", 2))
                return stop("a gzip-compressed file: gunzip it and replay the .vcd it holds");
            if (!isHeaderKeyword(word))
                return stop("not a value change dump (it does not begin with a $ section such as $date, "
                            "$version or $timescale)");
        }
        if (word.is("$enddefinitions")) {
            definitionsEnd_ = scanner_.line();
            section(word, [](const Word &, std::size_t) {});
            inBody_ = true;
            statusLines_ = (named_ & bitOf("status")) != 0 || (named_ & kStatusLines) == kStatusLines;
            unusedFill_ = (named_ & bitOf("status0")) != 0 ? 0u : kStatusUnusedLines;
            prepareFastWires();
            return;
        }
        if (word.text[0] != '$') return error(quoted(word) + " outside any $section");
        if (word.is("$var")) return variable(word);
        if (word.is("$timescale")) return timescale(word);
        if (word.is("$version"))
            return section(word, [this](const Word &w, std::size_t index) {
                if (index == 0 && w.startsWith(pexu::vcd::kSimulatorVersion))
                    facts_.timeCountsAccesses = true;
            });
        if (word.is("$comment")) return headerComment(word);
        section(word, [](const Word &, std::size_t) {});
    }

    // The mark, or the older traces' comment, says the time counts accesses.
    void headerComment(const Word &keyword) {
        std::size_t matched = 0;
        section(keyword, [&](const Word &w, std::size_t index) {
            if (index == 0 && w.is(pexu::vcd::kAccessStepsMark)) facts_.timeCountsAccesses = true;
            if (matched == kAccessTimeCount - 1 && w.startsWith(kAccessTimeWords[matched])) {
                facts_.timeCountsAccesses = true;
            } else if (matched > 0 && matched < kAccessTimeCount - 1 && w.is(kAccessTimeWords[matched])) {
                ++matched;
                return;
            }
            matched = w.endsWith(kAccessTimeWords[0]) ? 1 : 0;
        });
    }

    void timescale(const Word &keyword) {
        std::string unit;
        bool tooLong = false;
        section(keyword, [&](const Word &w, std::size_t) {
            if (unit.size() + w.size > kMaxTimescale)
                tooLong = true;
            else
                unit.append(w.text, w.size);
        });
        if (tooLong) return error("$timescale longer than " + std::to_string(kMaxTimescale) + " characters");
        facts_.timeUnit = unit;
    }

    // $var kind width id name [range] $end
    void variable(const Word &keyword) {
        std::string width, id, name;
        bool cutId = false;
        std::size_t count = 0;
        section(keyword, [&](const Word &w, std::size_t index) {
            count = index + 1;
            if (index == 1) width = w.str();
            if (index == 2) id = w.str(), cutId = w.cut;
            if (index == 3) name = w.str();
        });
        if (count < 4) return error("$var needs a kind, a width, an id and a name");
        const std::size_t known = wireNamed(name.c_str());
        if (known == kWireCount || name.size() != std::strlen(kWires[known].name)) return;
        const Line line = kWires[known].line;
        if (line == Line::ReadFlip || line == Line::WriteFlip)
            marked_ = named(line == Line::ReadFlip ? "write" : "read");
        if (width != std::to_string(kWires[known].width))
            return error("wire \"" + quotedText(name.data(), name.size(), 40) + "\" must be " +
                         std::to_string(kWires[known].width) + " bit" +
                         (kWires[known].width == 1 ? "" : "s") + " wide");
        if (cutId) return error("wire " + name + " has an id longer than the reader takes");
        IdWires *wires = declare(id);
        if (wires == nullptr)
            return error("more than " + std::to_string(kMaxWireIds) + " ids of the port's wires");
        bool already = false;
        for (unsigned i = 0; i < wires->count; ++i) already = already || wires->wire[i] == known;
        if (!already) wires->wire[wires->count++] = static_cast<unsigned char>(known);
        named_ |= 1u << known;
    }

    IdWires *declare(const std::string &id) {
        short &single = id.size() == 1 ? singleIds_[static_cast<unsigned char>(id[0])] : unusedId_;
        if (id.size() == 1 && single >= 0) return &ids_[static_cast<std::size_t>(single)];
        if (id.size() != 1) {
            const auto found = longIds_.find(id);
            if (found != longIds_.end()) return &ids_[found->second];
        }
        if (ids_.size() >= kMaxWireIds) return nullptr;
        ids_.emplace_back();
        if (id.size() == 1)
            single = static_cast<short>(ids_.size() - 1);
        else
            longIds_[id] = ids_.size() - 1;
        return &ids_.back();
    }

    const IdWires *wiresOf(const char *text, std::size_t size) {
        if (size == 1) {
            const short single = singleIds_[static_cast<unsigned char>(text[0])];
            return single >= 0 ? &ids_[static_cast<std::size_t>(single)] : nullptr;
        }
        if (longIds_.empty()) return nullptr;
        key_.assign(text, size);
        const auto found = longIds_.find(key_);
        return found != longIds_.end() ? &ids_[found->second] : nullptr;
    }

    bool named(const char *name) const { return (named_ & (1u << wireNamed(name))) != 0; }

    // An error after which nothing more of the file is read or quoted.
    void stop(const char *reason) {
        error(reason, 1);
        ended_ = stopped_ = true;
    }

    // ---- Body ------------------------------------------------------------

    // The lines nearly every dump's body is made of, "#time" and "1!", read
    // in place; true when it stopped where another step must come first
    // (a full batch, an error, accesses elsewhere to hand out), false at a
    // word the general reading takes.
    bool fastBody() {
        std::size_t size = 0;
        const char *const start = scanner_.window(kFastWindow, size);
        const char *p = start;
        const char *const end = start + (size > kFastMargin ? size - kFastMargin : 0);
        unsigned long long lines = 0;
        bool more = false;
        while (p < end && !more) {
            const auto c = static_cast<unsigned char>(*p);
            if (WordScanner::isSpace(c)) {
                lines += c == '\n';
                ++p;
            } else if ((c == '0' || c == '1') && !WordScanner::isSpace(static_cast<unsigned char>(p[1])) &&
                       WordScanner::isSpace(static_cast<unsigned char>(p[2])) &&
                       fast_[static_cast<unsigned char>(p[1])].line != kSlow) {
                const FastWire wire = fast_[static_cast<unsigned char>(p[1])];
                if (wire.line != kIgnored)
                    lines_[wire.line] = static_cast<std::uint8_t>((lines_[wire.line] & ~wire.mask) |
                                                                  (c == '1' ? wire.mask : 0u));
                const bool lineEnd = p[2] == '\n';
                lines += lineEnd;
                p += 2 + lineEnd;
            } else if (c == '#' && fastTime(p, lines, more)) {
                // Steps come only at a new time.
                more = more || batch_.size() >= kStepsPerBatch || pendingElsewhere_ > 0;
            } else {
                break;
            }
        }
        scanner_.consume(static_cast<std::size_t>(p - start), lines);
        return more;
    }

    // "#digits" followed by white space; false for anything else.
    bool fastTime(const char *&p, unsigned long long &lines, bool &stop) {
        const char *q = p + 1;
        std::uint64_t t = 0;
        for (unsigned digit; (digit = static_cast<unsigned char>(*q) - 48u) < 10 && q - p <= 19; ++q)
            t = t * 10 + digit;
        if (q == p + 1 || !WordScanner::isSpace(static_cast<unsigned char>(*q))) return false;
        const bool lineEnd = *q == '\n';
        p = q + lineEnd;
        if (t >= now_) {
            if (t != now_) finishTime();
            now_ = t;
            lines += lineEnd;
            return true;
        }
        scanner_.consume(0, lines);
        error("time goes back from #" + std::to_string(now_) + " to #" + std::to_string(t));
        lines = lineEnd; // counted after the error, which names the time's line
        stop = true;
        return true;
    }

    // For the fast reading: the register and bit of each one-character id
    // that stands for one one-bit wire.
    void prepareFastWires() {
        for (std::size_t c = 0; c < 256; ++c) {
            FastWire &fast = fast_[c];
            const short single = singleIds_[c];
            fast.line = single < 0 ? kIgnored : kSlow;
            if (single < 0 || ids_[static_cast<std::size_t>(single)].count != 1) continue;
            const pexu::vcd::Wire &wire = kWires[ids_[static_cast<std::size_t>(single)].wire[0]];
            if (wire.width != 1) continue;
            fast.line = static_cast<std::uint8_t>(wire.line);
            fast.mask = static_cast<std::uint8_t>(1u << wire.bit);
        }
    }

    void body(const Word &word) {
        switch (word.text[0]) {
        case '#': return time(word);
        case '$':
            // $dumpvars, $dumpall, $dumpon, $dumpoff hold plain value
            // changes; their $end closes nothing else.
            if (word.is("$comment")) bodyComment(word);
            return;
        case '0':
        case '1':
        case 'x':
        case 'X':
        case 'z':
        case 'Z': return scalar(word.text[0], wiresOf(word.text + 1, word.size - 1));
        case 'b':
        case 'B': return vector(word);
        case 'r':
        case 'R': {
            Word id;
            scanner_.next(id); // real values carry nothing of the port
            return;
        }
        default: return error(quoted(word) + " is not a value change");
        }
    }

    // A marked recording names an access elsewhere than the port's two
    // registers in a comment: "read 0x037A 0xFF", "write 0x037A 0x04".
    void bodyComment(const Word &keyword) {
        bool access = false, elsewhere = false;
        section(keyword, [&](const Word &w, std::size_t index) {
            if (index == 0) access = w.is("read") || w.is("write");
            if (index == 1) elsewhere = access && w.startsWith("0x");
        });
        if (elsewhere) ++elsewhere_;
    }

    void time(const Word &word) {
        std::uint64_t t = 0;
        if (!parseDecimal(word.text + 1, word.size - 1, t)) return error(quoted(word) + " is not a time");
        if (t < now_)
            return error("time goes back from #" + std::to_string(now_) + " to #" + std::to_string(t));
        if (t != now_) finishTime();
        now_ = t;
    }

    void vector(const Word &word) {
        unsigned value = 0, undefined = 0;
        for (std::size_t i = 1; i < word.size; ++i) {
            value <<= 1;
            undefined <<= 1;
            if (word.text[i] == '1')
                value |= 1u;
            else if (word.text[i] != '0')
                undefined |= 1u;
        }
        Word id;
        if (!scanner_.next(id)) return error("vector value without a wire id");
        if (const IdWires *wires = wiresOf(id.text, id.size))
            for (unsigned i = 0; i < wires->count; ++i) assign(kWires[wires->wire[i]], value, undefined);
    }

    void scalar(char level, const IdWires *wires) {
        if (wires == nullptr) return;
        const bool undefined = level != '0' && level != '1';
        for (unsigned i = 0; i < wires->count; ++i)
            assign(kWires[wires->wire[i]], level == '1' ? 1u : 0u, undefined ? 1u : 0u);
    }

    // Unknown and floating levels: a data line the host drives is taken as
    // low, a status line as high, as an undriven line floats.
    void assign(const pexu::vcd::Wire &wire, unsigned value, unsigned undefinedMask) {
        const unsigned mask = ((1u << wire.width) - 1u) << wire.bit;
        std::uint8_t &target = lines_[static_cast<std::size_t>(wire.line)];
        const unsigned fill = wire.line == Line::Data ? 0u : mask;
        const unsigned bits = ((value << wire.bit) & mask & ~(undefinedMask << wire.bit)) |
                              (fill & (undefinedMask << wire.bit));
        target = static_cast<std::uint8_t>((target & ~mask) | bits);
    }

    // ---- Steps -----------------------------------------------------------

    // The status register as it stands at the end of the time step now_.
    std::uint8_t statusNow() const {
        if (statusLines_) return static_cast<std::uint8_t>(lines_[kStatus] | unusedFill_);
        return kStatusOfNibble[lines_[kNibble] & 0x0Fu];
    }

    void finishTime() {
        const std::uint8_t status = statusNow();
        if (started_ && !marked_) {
            if (lines_[kData] != last_.data || status != last_.status)
                push(now_, lines_[kData], status, AccessKind::Elsewhere);
            return;
        }
        finishMarkedTime(status);
    }

    void finishMarkedTime(std::uint8_t status) {
        if (!started_) {
            started_ = true;
            facts_.initialData = last_.data = lines_[kData];
            facts_.initialStatus = last_.status = status;
            lastReadMark_ = lines_[kReadFlip];
            lastWriteMark_ = lines_[kWriteFlip];
            if (marked_) facts_.timeCountsAccesses = facts_.marked = true;
            if (now_ == 0) return;
        }
        if (!marked_) return addChange(now_, lines_[kData], status);
        // One access per step; a write before a read should both come in one.
        if (lines_[kWriteFlip] != lastWriteMark_)
            push(now_, lines_[kData], last_.status, AccessKind::DataWrite);
        if (lines_[kReadFlip] != lastReadMark_) push(now_, lines_[kData], status, AccessKind::StatusRead);
        lastReadMark_ = lines_[kReadFlip];
        lastWriteMark_ = lines_[kWriteFlip];
        // Handed out after these, a batch at a time however many they are.
        pendingElsewhere_ += elsewhere_;
        pendingTime_ = now_;
        elsewhere_ = 0;
    }

    void addChange(std::uint64_t time, std::uint8_t data, std::uint8_t status) {
        if (data == last_.data && status == last_.status) return;
        push(time, data, status, AccessKind::Elsewhere);
    }

    void push(std::uint64_t time, std::uint8_t data, std::uint8_t status, AccessKind kind) {
        RecordedStep step;
        step.time = time;
        step.data = data;
        step.status = status;
        step.dataChanged = data != last_.data;
        step.statusChanged = status != last_.status;
        step.access = kind;
        batch_.push_back(step);
        last_ = step;
    }

    void checkWires() {
        std::string missing;
        if (!(named_ & kWholeData))
            for (std::size_t i = 0; i < 8; ++i)
                if (!(named_ & kDataWires & (1u << i)))
                    missing += std::string(missing.empty() ? "" : ", ") + kWires[i].name;
        if (!statusLines_ && (named_ & kReplyLines) != kReplyLines)
            missing += std::string(missing.empty() ? "" : ", ") +
                       "status4, status5, status6, status7_busy (or in0 to in3)";
        if (!missing.empty()) error("the recording lacks the wires " + missing, definitionsEnd_);
    }

    std::unique_ptr<ByteSource> source_;
    WordScanner scanner_;
    std::vector<std::string> scratch_; // errors of a later reading, unreported
    std::vector<std::string> *errors_ = &scratch_;
    std::size_t errorsBefore_ = 0;
    std::vector<IdWires> ids_;
    short singleIds_[256];
    short unusedId_ = -1;
    std::unordered_map<std::string, std::size_t> longIds_;
    std::string key_;
    std::uint32_t named_ = 0; // a bit per wire of the table
    bool inBody_ = false, started_ = false, ended_ = false, firstWord_ = true;
    unsigned long long definitionsEnd_ = 0;
    std::uint64_t now_ = 0;
    // The lines as the dump has set them so far, by pexu::vcd::Line: the
    // registers, the reply nibble and the access flips.
    static constexpr std::size_t kData = static_cast<std::size_t>(Line::Data);
    static constexpr std::size_t kStatus = static_cast<std::size_t>(Line::Status);
    static constexpr std::size_t kNibble = static_cast<std::size_t>(Line::ReplyNibble);
    static constexpr std::size_t kReadFlip = static_cast<std::size_t>(Line::ReadFlip);
    static constexpr std::size_t kWriteFlip = static_cast<std::size_t>(Line::WriteFlip);
    std::uint8_t lines_[5] = {};
    struct FastWire {
        std::uint8_t line = kIgnored; // index into lines_, or kIgnored, kSlow
        std::uint8_t mask = 0;
    };
    FastWire fast_[256];
    RecordedStep last_;
    // Marked recordings: the read and write flips when last seen, and
    // accesses elsewhere.
    bool marked_ = false;
    std::uint8_t lastReadMark_ = 0, lastWriteMark_ = 0;
    std::uint64_t elsewhere_ = 0, pendingElsewhere_ = 0, pendingTime_ = 0;
    bool statusLines_ = false, stopped_ = false; // status lines named; a stop error
    unsigned unusedFill_ = 0;
};

} // namespace

std::unique_ptr<RecordingStream> openDump(std::unique_ptr<ByteSource> bytes, const std::string &source,
                                          std::vector<std::string> &errors, const StepKeeping &keeping) {
    std::unique_ptr<VcdStream> stream(new VcdStream(std::move(bytes), source, keeping));
    if (!stream->check(errors) || !stream->rewind()) {
        if (errors.empty()) errors.push_back(stream->facts().source + ":0: cannot read the recording again");
        return nullptr;
    }
    return stream;
}

} // namespace pexusim
