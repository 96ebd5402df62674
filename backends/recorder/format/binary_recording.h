// The recorder's own form of a recording, written while a session runs: a
// few bytes per port access (the time since the access before and the
// register's byte only when it changed), so that recording costs the
// access little; turned into the Value Change Dump users read at the
// recording's end (recording_conversion.h). docs/recording-format.md
// describes the bytes.
//
// The writer's half is inline, for the recorder's per-access path; the
// reader streams a file, with bounded memory, as events in order.
#ifndef PEXUREC_BINARY_RECORDING_H
#define PEXUREC_BINARY_RECORDING_H

#include "compiler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pexurec {

// The file's first bytes.
constexpr char kBinaryMagic[8] = {'P', 'E', 'X', 'U', 'R', 'E', 'C', '1'};
constexpr std::size_t kBinaryMagicSize = sizeof kBinaryMagic;

// What a recording says of itself before its first record.
struct BinaryHeader {
    std::uint16_t dataAddress = 0; // the status register is the next one
    std::string date;              // local time when the recording started
    std::string wrapped;           // the file of the port library recorded
};

// The header's bytes: the magic, its length (4 bytes, little-endian), the
// data register (2 bytes), the date and the wrapped library, each ended by
// a 0 byte.
std::string binaryHeader(const BinaryHeader &header);

// What a record holds. A record's first byte (its tag) is never 0: a 0
// where a record would start ends the records (the padding of a file the
// recording's end did not cut).
enum class RecordKind : std::uint8_t {
    DataWrite = 1,  // a write to the data register
    StatusRead = 2, // a read of the status register
    Other = 3,      // followed by an OtherKind byte
};
enum class OtherKind : std::uint8_t {
    Read = 1,       // a read elsewhere: address (2 bytes, little-endian), value
    Write = 2,      // a write elsewhere: the same
    BoundAgain = 3, // the port library was bound again; the recording continues
    End = 4,        // the recording ended and its dump was made (its last record)
};

// A byte that only fills the end of a mapped window: skipped.
constexpr char kFillerByte = 0x04;

// The end record's bytes, and the room every window keeps for it.
constexpr char kEndRecord[2] = {static_cast<char>(RecordKind::Other), static_cast<char>(OtherKind::End)};
constexpr std::size_t kEndRecordBytes = sizeof kEndRecord;

// The tag: bits 0-1 the kind, bit 2 a value byte follows, bit 3 more of
// the time follows, bits 4-7 the time's low 4 bits. The time, nanoseconds
// since the record before (since the recording's start for the first),
// goes on in 7-bit groups, low first, bit 7 set in each but the last.
constexpr unsigned kTagValue = 1u << 2;
constexpr unsigned kTagMoreTime = 1u << 3;
constexpr unsigned kTagTimeShift = 4;

// The most a record takes.
constexpr std::size_t kMaxRecordBytes = 1 + 9 + 4;

namespace detail {

// The time's groups after the tag's 4 bits, at out; returns their end.
PEXU_ALWAYS_INLINE char *putTimeGroups(char *out, std::uint64_t rest) {
    while (rest >= 0x80) {
        *out++ = static_cast<char>((rest & 0x7F) | 0x80);
        rest >>= 7;
    }
    *out++ = static_cast<char>(rest);
    return out;
}

// The tag last, so that a process killed in the middle of a record leaves
// a 0 where the record starts, never half a record.
PEXU_ALWAYS_INLINE void putTag(char *out, unsigned tag) {
    std::atomic_signal_fence(std::memory_order_release);
    *out = static_cast<char>(tag);
}

} // namespace detail

// One register access at out, delta nanoseconds after the record before;
// with changed the register's new byte value goes with it. Returns the
// record's end (at most kMaxRecordBytes on).
PEXU_ALWAYS_INLINE char *putRegisterRecord(char *out, RecordKind kind, std::uint64_t delta, bool changed,
                                           std::uint8_t value) {
    unsigned tag = static_cast<unsigned>(kind) | static_cast<unsigned>(delta & 0x0F) << kTagTimeShift;
    char *next = out + 1;
    if (delta >= 0x10) {
        tag |= kTagMoreTime;
        next = detail::putTimeGroups(next, delta >> 4);
    }
    if (changed) {
        tag |= kTagValue;
        *next++ = static_cast<char>(value);
    }
    detail::putTag(out, tag);
    return next;
}

// Any other event, delta nanoseconds after the record before.
char *putOtherRecord(char *out, OtherKind kind, std::uint64_t delta, std::uint16_t address,
                     std::uint8_t value);

// An event of a recording as its reader gives it.
struct RecordedEvent {
    RecordKind kind = RecordKind::DataWrite;
    OtherKind other = OtherKind::Read; // with kind Other
    std::uint64_t time = 0;            // nanoseconds since the recording's start
    std::uint16_t address = 0;         // the register's
    std::uint8_t value = 0;            // the byte written or read
    std::uint8_t data = 0, status = 0; // the data and status registers after it
};

// Streams a recording's records as events, in order, holding only a
// buffer of the file.
class BinaryRecordingReader {
public:
    BinaryRecordingReader() = default;
    ~BinaryRecordingReader() { close(); }
    BinaryRecordingReader(const BinaryRecordingReader &) = delete;
    BinaryRecordingReader &operator=(const BinaryRecordingReader &) = delete;

    // Open path (a regular file; links are followed) and read its header;
    // false and the reason in why when it is no such recording.
    bool open(const char *path, std::string &why);
    // The same from a file opened for reading in binary mode, at its start
    // (taken: closed with the reader).
    bool open(std::FILE *file, const char *name, std::string &why);
    void close();

    const BinaryHeader &header() const { return header_; }

    // The next event; false at the end of the records. problem() then says
    // whether the file ended mid-record or holds a record no recorder
    // writes ("" for a clean end, padding included).
    bool next(RecordedEvent &event);
    const std::string &problem() const { return problem_; }
    // The events given so far.
    std::uint64_t events() const { return events_; }
    // Whether the records ended with the end record.
    bool ended() const { return endRecord_; }
    // After records that ended at a 0 byte: whether the rest of the file is
    // what a recording leaves past its last record (the body of one record
    // whose tag it did not store, then 0 and filler bytes). Anything more
    // means records were lost inside the file; problem() then says where.
    // Reads the rest of the file.
    bool restIsPadding();
    // The offset in the file past the last whole record (the end record
    // not counted).
    std::uint64_t recordsEnd() const { return recordsEnd_; }

private:
    int byte(); // the next byte, -1 at the file's end
    bool fail(const char *what);

    std::FILE *file_ = nullptr;
    std::string name_;
    BinaryHeader header_;
    unsigned char buffer_[1 << 16];
    std::size_t at_ = 0, filled_ = 0;
    std::uint64_t time_ = 0, events_ = 0, offset_ = 0, recordsEnd_ = 0;
    std::uint8_t data_ = 0, status_ = 0;
    bool ended_ = false, endRecord_ = false;
    std::string problem_;
};

// Whether the bytes a file starts with are those of this form.
bool startsAsBinaryRecording(const char *bytes, std::size_t size);

} // namespace pexurec

#endif /* PEXUREC_BINARY_RECORDING_H */
