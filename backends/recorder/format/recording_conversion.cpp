#include "recording_conversion.h"

#include "binary_recording.h"
#include "line_dump.h"
#include "recording_file.h"

#include <cinttypes>
#include <cstring>
#include <vector>

namespace pexurec {
namespace {

// The re-bindings the header lists by time; past that, only their count.
constexpr std::size_t kListedRebinds = 64;

// The header's note on the re-bindings: there, not among the value changes,
// where a VCD reader such as sigrok's stops reading at a comment.
std::string rebindNote(const std::vector<std::uint64_t> &times, std::uint64_t count) {
    if (count == 0) return {};
    std::string note = "the port library was bound again " + std::to_string(count) +
                       (count == 1 ? " time" : " times") + "; the recording continues across, at";
    for (const std::uint64_t time : times) note += " #" + std::to_string(time);
    if (count > times.size()) note += " and " + std::to_string(count - times.size()) + " more";
    return note;
}

// The dump's body, written through a buffer.
class BodyWriter {
public:
    explicit BodyWriter(std::FILE *out) : out_(out), buffer_(kSize + 256) {}

    bool access(std::uint64_t time, std::uint32_t after) {
        cursor_ = putAccess(cursor_, time, image_, after);
        image_ = after;
        return flushIfFull();
    }
    bool elsewhere(std::uint64_t time, bool write, std::uint16_t address, std::uint8_t value) {
        // Not the recorded port's registers: no wire shows it.
        cursor_ = putAccess(cursor_, time, 0, 0);
        cursor_ += std::snprintf(cursor_, 64, "$comment %s 0x%04X 0x%02X $end\n", write ? "write" : "read",
                                 static_cast<unsigned>(address), static_cast<unsigned>(value));
        return flushIfFull();
    }
    bool flush() {
        const std::size_t size = static_cast<std::size_t>(cursor_ - buffer_.data());
        cursor_ = buffer_.data();
        return put(buffer_.data(), size);
    }
    // Never past the file-size limit: the signal that would raise ends the
    // process.
    bool put(const char *bytes, std::size_t size) {
        if (written_ + size > limit_) {
            overLimit_ = true;
            return false;
        }
        written_ += size;
        return std::fwrite(bytes, 1, size, out_) == size;
    }
    bool overLimit() const { return overLimit_; }

private:
    static constexpr std::size_t kSize = 1 << 20;
    bool flushIfFull() { return static_cast<std::size_t>(cursor_ - buffer_.data()) < kSize || flush(); }

    std::FILE *out_;
    std::uint64_t written_ = 0, limit_ = pexu::recordingFileSizeLimit();
    bool overLimit_ = false;
    std::vector<char> buffer_;
    char *cursor_ = buffer_.data();
    std::uint32_t image_ = kFirstImage;
};

} // namespace

bool writeRecordingDump(const char *from, std::FILE *out, ConversionResult &result, std::string &why) {
    result = ConversionResult();
    // A first pass for what the header says of the whole recording.
    BinaryRecordingReader reader;
    if (!reader.open(from, why)) return false;
    std::vector<std::uint64_t> rebinds;
    RecordedEvent event;
    while (reader.next(event)) {
        if (event.kind != RecordKind::Other || event.other != OtherKind::BoundAgain) continue;
        if (rebinds.size() < kListedRebinds) rebinds.push_back(event.time);
        ++result.rebinds;
    }
    const BinaryHeader header = reader.header();
    if (!reader.open(from, why)) return false;
    const std::string text = dumpHeader(header.date.c_str(), header.wrapped.c_str(), header.dataAddress,
                                        kFirstImage, rebindNote(rebinds, result.rebinds));
    BodyWriter body(out);
    bool written = body.put(text.data(), text.size());
    std::uint32_t image = kFirstImage;
    while (written && reader.next(event)) {
        switch (event.kind) {
        case RecordKind::DataWrite: image = afterWrite(image, event.data); break;
        case RecordKind::StatusRead: image = afterRead(image, event.status); break;
        case RecordKind::Other:
            if (event.other != OtherKind::BoundAgain)
                written =
                    body.elsewhere(event.time, event.other == OtherKind::Write, event.address, event.value);
            continue;
        }
        written = body.access(event.time, image);
    }
    written = written && body.flush() && std::fflush(out) == 0;
    result.events = reader.events();
    // Records lost inside the file (a page of zeros, bytes another program
    // wrote) are damage too, not the recording's end.
    if (written) reader.restIsPadding();
    result.damage = reader.problem();
    if (!written)
        why = body.overLimit() ? "the dump would pass the file-size limit (ulimit -f)"
                               : "the dump cannot be written (is the disk full?)";
    return written;
}

bool convertRecordingFile(const char *from, const char *to, ConversionResult &result, std::string &why) {
    const std::string partial = std::string(to) + ".converting";
    char reason[4352] = "";
    std::remove(partial.c_str()); // what a conversion cut short left
    std::FILE *out = pexu::createNewFile(partial.c_str(), reason, sizeof reason);
    if (out == nullptr) {
        why = reason;
        return false;
    }
    bool converted = writeRecordingDump(from, out, result, why);
    converted = std::fclose(out) == 0 && converted;
    if (converted && !pexu::replaceFile(partial.c_str(), to, reason, sizeof reason)) {
        why = reason;
        converted = false;
    }
    if (!converted) {
        if (why.empty()) why = std::string(to) + ": cannot be written (is the disk full?)";
        std::remove(partial.c_str());
    }
    return converted;
}

namespace {
constexpr char kLiveSuffix[] = ".pexurec";
} // namespace

bool markRecordingEnded(const std::string &live, std::uint64_t recordsEnd, std::string &why) {
    pexu::RecordingFile file;
    std::uint64_t length = 0;
    char reason[4352] = "";
    if (!pexu::openRecordingFile(file, live.c_str(), true, length, reason, sizeof reason)) {
        why = reason;
        return false;
    }
    const std::size_t page = pexu::recordingWindowAlignment();
    const std::uint64_t start = recordsEnd - recordsEnd % page;
    char *window = nullptr;
    const bool mapped = pexu::mapRecordingWindow(file, start, page * 2, window, reason, sizeof reason);
    if (mapped) {
        std::memcpy(window + (recordsEnd - start), kEndRecord, kEndRecordBytes);
        pexu::unmapRecordingWindow(window, page * 2);
    } else {
        why = reason;
    }
    pexu::closeRecordingFile(file, mapped ? recordsEnd + kEndRecordBytes : length);
    return mapped;
}

bool finishLeftRecording(const std::string &path, std::string &dump, ConversionResult &result,
                         std::string &why) {
    const std::size_t suffix = sizeof kLiveSuffix - 1;
    const bool named = path.size() > suffix && path.compare(path.size() - suffix, suffix, kLiveSuffix) == 0;
    const std::string live = named ? path : liveRecordingPath(path);
    dump = named ? path.substr(0, path.size() - suffix) : path;
    // A recording still running holds its live file: its dump is left to
    // it, not replaced by one of its first part.
    char reason[4352] = "";
    if (!pexu::canRecordTo(live.c_str(), reason, sizeof reason)) {
        why = reason;
        return false;
    }
    if (!convertRecordingFile(live.c_str(), dump.c_str(), result, why)) return false;
    // Cut at the damage, what follows it would be lost for good: the live
    // file stays as it is, and a new recording is refused over it until it
    // is removed.
    if (!result.damage.empty()) {
        result.damage += "; " + live + " is left as it is";
        return true;
    }
    BinaryRecordingReader reader;
    RecordedEvent event;
    if (!reader.open(live.c_str(), why)) return false;
    while (reader.next(event)) {
    }
    return reader.ended() || markRecordingEnded(live, reader.recordsEnd(), why);
}

std::string liveRecordingPath(const std::string &path) { return path + kLiveSuffix; }

} // namespace pexurec
