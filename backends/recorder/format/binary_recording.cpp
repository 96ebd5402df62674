#include "binary_recording.h"

#include "recording_file.h"

#include <cstring>

namespace pexurec {
namespace {

// No header a recorder writes comes near it: a longer one is no recording.
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

void putLittleEndian(std::string &out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string binaryHeader(const BinaryHeader &header) {
    std::string fields;
    putLittleEndian(fields, header.dataAddress, 2);
    // The texts end at their first 0 byte: none can hold one.
    fields += header.date.c_str();
    fields += '\0';
    fields += header.wrapped.c_str();
    fields += '\0';
    std::string out(kBinaryMagic, kBinaryMagicSize);
    putLittleEndian(out, fields.size(), 4);
    return out + fields;
}

char *putOtherRecord(char *out, OtherKind kind, std::uint64_t delta, std::uint16_t address,
                     std::uint8_t value) {
    unsigned tag = static_cast<unsigned>(RecordKind::Other) | static_cast<unsigned>(delta & 0x0F)
                                                                  << kTagTimeShift;
    char *next = out + 1;
    if (delta >= 0x10) {
        tag |= kTagMoreTime;
        next = detail::putTimeGroups(next, delta >> 4);
    }
    *next++ = static_cast<char>(kind);
    if (kind != OtherKind::BoundAgain) {
        *next++ = static_cast<char>(address & 0xFF);
        *next++ = static_cast<char>(address >> 8);
        *next++ = static_cast<char>(value);
    }
    detail::putTag(out, tag);
    return next;
}

bool startsAsBinaryRecording(const char *bytes, std::size_t size) {
    return size >= kBinaryMagicSize && std::memcmp(bytes, kBinaryMagic, kBinaryMagicSize) == 0;
}

bool BinaryRecordingReader::open(const char *path, std::string &why) {
    char reason[4352] = "";
    std::FILE *file = pexu::openRecordingForReading(path, reason, sizeof reason);
    if (file == nullptr) {
        why = reason;
        return false;
    }
    return open(file, path, why);
}

bool BinaryRecordingReader::open(std::FILE *file, const char *name, std::string &why) {
    close();
    file_ = file;
    name_ = name;
    char magic[kBinaryMagicSize];
    for (char &c : magic) {
        const int b = byte();
        c = static_cast<char>(b < 0 ? 0 : b);
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(byte() & 0xFF) << (8 * i);
    std::string fields;
    bool whole = startsAsBinaryRecording(magic, sizeof magic) && length >= 4 && length <= kMaxHeaderBytes;
    for (std::uint32_t i = 0; whole && i < length; ++i) {
        const int b = byte();
        whole = b >= 0;
        fields += static_cast<char>(b);
    }
    const std::size_t dateEnd = whole ? fields.find('\0', 2) : std::string::npos;
    const std::size_t wrappedEnd = dateEnd != std::string::npos ? fields.find('\0', dateEnd + 1) : dateEnd;
    if (wrappedEnd == std::string::npos) {
        why = name_ + ": not a recording in the recorder's own form";
        close();
        return false;
    }
    header_.dataAddress = static_cast<std::uint16_t>(static_cast<unsigned char>(fields[0]) |
                                                     static_cast<unsigned char>(fields[1]) << 8);
    header_.date = fields.substr(2, dateEnd - 2);
    header_.wrapped = fields.substr(dateEnd + 1, wrappedEnd - dateEnd - 1);
    time_ = events_ = 0;
    recordsEnd_ = offset_;
    data_ = status_ = 0;
    ended_ = endRecord_ = false;
    problem_.clear();
    return true;
}

void BinaryRecordingReader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    at_ = filled_ = 0;
    offset_ = 0;
}

int BinaryRecordingReader::byte() {
    if (at_ == filled_) {
        if (file_ == nullptr) return -1;
        filled_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        at_ = 0;
        if (filled_ == 0) return -1;
    }
    ++offset_;
    return buffer_[at_++];
}

bool BinaryRecordingReader::fail(const char *what) {
    char where[64];
    std::snprintf(where, sizeof where, " at byte %llu", static_cast<unsigned long long>(offset_));
    problem_ = name_ + ": " + what + where;
    ended_ = true;
    return false;
}

bool BinaryRecordingReader::next(RecordedEvent &event) {
    if (ended_) return false;
    int tag = byte();
    while (tag == kFillerByte) tag = byte();
    if (tag <= 0) { // the file's end, or padding
        ended_ = true;
        return false;
    }
    std::uint64_t delta = static_cast<unsigned>(tag) >> kTagTimeShift;
    if (tag & kTagMoreTime) {
        for (unsigned shift = 4;; shift += 7) {
            const int group = byte();
            if (group < 0) return fail("the file ends inside a record");
            if (shift > 60) return fail("a time no recorder writes");
            delta |= static_cast<std::uint64_t>(group & 0x7F) << shift;
            if ((group & 0x80) == 0) break;
        }
    }
    // Accesses are never at the same time (the recorder steps a time the
    // clock repeats by 1 ns), and no session lasts 584 years.
    if (time_ + delta < time_) return fail("a time no recorder writes");
    time_ += delta;
    event.time = time_;
    event.kind = static_cast<RecordKind>(tag & 3);
    if (event.kind == RecordKind::Other) {
        const int other = byte();
        if (other < static_cast<int>(OtherKind::Read) || other > static_cast<int>(OtherKind::End))
            return fail(other < 0 ? "the file ends inside a record" : "a record no recorder writes");
        event.other = static_cast<OtherKind>(other);
        const bool access = event.other == OtherKind::Read || event.other == OtherKind::Write;
        if (access && delta == 0) return fail("a time no recorder writes");
        if (event.other == OtherKind::End) {
            ended_ = endRecord_ = true;
            return false;
        }
        event.address = 0;
        event.value = 0;
        if (event.other != OtherKind::BoundAgain) {
            const int low = byte(), high = byte(), value = byte();
            if (value < 0) return fail("the file ends inside a record");
            event.address = static_cast<std::uint16_t>(low | high << 8);
            event.value = static_cast<std::uint8_t>(value);
        }
    } else {
        if ((tag & 3) == 0) return fail("a record no recorder writes");
        if (delta == 0) return fail("a time no recorder writes");
        std::uint8_t &reg = event.kind == RecordKind::DataWrite ? data_ : status_;
        if (tag & kTagValue) {
            const int value = byte();
            if (value < 0) return fail("the file ends inside a record");
            reg = static_cast<std::uint8_t>(value);
        }
        event.value = reg;
        event.address =
            static_cast<std::uint16_t>(header_.dataAddress + (event.kind == RecordKind::StatusRead ? 1 : 0));
    }
    event.data = data_;
    event.status = status_;
    ++events_;
    recordsEnd_ = offset_;
    return true;
}

bool BinaryRecordingReader::restIsPadding() {
    if (!ended_ || endRecord_ || !problem_.empty()) return problem_.empty();
    for (std::size_t i = 1; i < kMaxRecordBytes; ++i)
        if (byte() < 0) return true;
    for (int b = byte(); b >= 0; b = byte())
        if (b != 0 && b != kFillerByte) {
            char where[96];
            std::snprintf(where, sizeof where,
                          "the records stop at byte %llu, but the file goes on past them",
                          static_cast<unsigned long long>(recordsEnd_));
            problem_ = name_ + ": " + where;
            return false;
        }
    return true;
}

} // namespace pexurec
