// The recorder's one instance per loaded library: the port library it
// wraps, the recording's live file with its mapped window, and the
// registers as last recorded. The per-access path is inline and makes no
// call but the clock's and the wrapped library's: a few bytes stored per
// access (binary_recording.h) into a window whose pages a thread of its own
// mapped and touched ahead (window_ahead.h). Opening the files, moving the
// window, the dump at the end and everything that can fail stay out of
// line.
#ifndef PEXUREC_RECORDER_H
#define PEXUREC_RECORDER_H

#include "binary_recording.h"
#include "recording_clock.h"
#include "port_binding.h"
#include "recording_file.h"
#include "window_ahead.h"

#include <cstdint>
#include <string>

namespace pexurec {

// Size of the mapped window: what the recording holds of the process's
// memory (twice, with the one mapped ahead) and what a crash can leave as
// padding.
constexpr std::size_t kWindowSize = 1024 * 1024;

class Recorder {
public:
    Recorder() = default;
    ~Recorder() { finish(true); }
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // True when accesses reach a port: on the first call binds the wrapped
    // library and checks that the files can be written.
    bool ready() {
        return state_ == State::Ready || state_ == State::Recording || state_ == State::Passing || settle();
    }

    PEXU_ALWAYS_INLINE short read(short address) {
        if (state_ != State::Recording && !beginRecording(address, false)) return readUnrecorded(address);
        const std::uint64_t delta = stamp();
        const short value = wrapped_.read(address);
        const auto at = static_cast<std::uint16_t>(address);
        if (at == statusAddress_)
            put(RecordKind::StatusRead, delta, status_, static_cast<std::uint8_t>(value));
        else
            putElsewhere(OtherKind::Read, delta, at, value);
        return value;
    }

    PEXU_ALWAYS_INLINE void write(short address, short value) {
        if (state_ != State::Recording && !beginRecording(address, true))
            return writeUnrecorded(address, value);
        const std::uint64_t delta = stamp();
        const auto at = static_cast<std::uint16_t>(address);
        if (at == dataAddress_)
            put(RecordKind::DataWrite, delta, data_, static_cast<std::uint8_t>(value));
        else
            putElsewhere(OtherKind::Write, delta, at, value);
        wrapped_.write(address, value);
    }

    // The recorder's account: the file, what it holds, and the binding of
    // the library it wraps. problem is set when accesses would not be
    // recorded or reach no port.
    std::string diagnosis(bool &problem);

    // End the recording (its dump made, the session left for a later
    // binding in this process to continue) and, with releaseWrapped,
    // unload the wrapped library. Later calls do nothing.
    void finish(bool releaseWrapped);

private:
    // Passing: accesses reach the port, not the file (a recording that
    // stopped is never started again over what it holds).
    enum class State { Unbound, Binding, Refused, Ready, Recording, Passing };

    // The time since the record before; every access gets a step of its
    // own.
    PEXU_ALWAYS_INLINE std::uint64_t stamp() {
        std::uint64_t time = clock_.now();
        if (time <= last_) time = last_ + 1;
        const std::uint64_t delta = time - last_;
        last_ = time;
        ++accesses_;
        return delta;
    }

    PEXU_ALWAYS_INLINE void put(RecordKind kind, std::uint64_t delta, std::uint8_t &reg, std::uint8_t value) {
        if (static_cast<std::size_t>(limit_ - cursor_) < kMaxRecordBytes && !nextWindow()) return;
        cursor_ = putRegisterRecord(cursor_, kind, delta, value != reg, value);
        reg = value;
    }

    PEXU_COLD bool settle();
    PEXU_COLD bool bind();
    std::string bindingProblem();
    std::string targetProblem();
    PEXU_COLD bool beginRecording(short address, bool isWrite);
    PEXU_COLD bool startFile(std::uint16_t dataAddress);
    std::size_t windowSizeAt(std::uint64_t start);
    bool mapWindow(std::uint64_t start, std::size_t &size, char *&window, std::string &why);
    void askAhead(char *left, std::size_t leftSize);
    PEXU_COLD bool firstWindow(std::uint64_t end);
    PEXU_COLD bool nextWindow();
    PEXU_COLD void putElsewhere(OtherKind kind, std::uint64_t delta, std::uint16_t address, short value);
    PEXU_COLD short readUnrecorded(short address);
    PEXU_COLD void writeUnrecorded(short address, short value);
    // Stop recording for good, what was recorded kept.
    PEXU_COLD void stop(const std::string &why);
    // Close the live file, cut after its last record; then the dump.
    void closeLive();
    bool makeDump(); // true when made now
    void saveSession();
    std::uint64_t fileEnd() const;

    State state_ = State::Unbound;
    pexu::PortBinding wrapped_;
    bool wrapsItself_ = false;
    bool describing_ = false;
    bool finished_ = false;
    bool continued_ = false;
    bool stopped_ = false;      // this recording, or the one it would continue
    bool madeTarget_ = false;   // the dump's file was not there before
    unsigned long process_ = 0; // the one recording
    std::string path_, live_, wrappedPath_, problem_;

    pexu::RecordingFile file_;
    std::intptr_t target_ = -1; // the dump's file, held while recording
    WindowAhead ahead_;
    char *window_ = nullptr; // the mapped window, at windowStart_ in the file
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0, nextSize_ = 0; // the mapped one's, the one asked ahead's
    std::uint64_t keptEnd_ = 0;                 // what the live file held when opened
    std::uint64_t recordsEnd_ = 0;              // what it holds once closed
    bool dumpDue_ = false;
    char *cursor_ = nullptr;
    char *limit_ = nullptr; // the window's end less the end record's room

    std::uint8_t data_ = 0, status_ = 0;
    std::uint16_t dataAddress_ = 0, statusAddress_ = 0;
    RecordingClock clock_;
    std::uint64_t last_ = 0, accesses_ = 0;
};

// The instance of this loaded library.
extern Recorder theRecorder;

} // namespace pexurec

#endif /* PEXUREC_RECORDER_H */
