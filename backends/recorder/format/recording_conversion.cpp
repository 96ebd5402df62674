#include "recording_conversion.h"

#include "binary_recording.h"
#include "line_dump.h"
#include "recording_file.h"

#include <cinttypes>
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
        return std::fwrite(buffer_.data(), 1, size, out_) == size;
    }

private:
    static constexpr std::size_t kSize = 1 << 20;
    bool flushIfFull() { return static_cast<std::size_t>(cursor_ - buffer_.data()) < kSize || flush(); }

    std::FILE *out_;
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
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    BodyWriter body(out);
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
    result.damage = reader.problem();
    if (!written) why = "the dump cannot be written";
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

std::string liveRecordingPath(const std::string &path) { return path + ".pexurec"; }

} // namespace pexurec
