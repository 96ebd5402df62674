// A Value Change Dump of the port's lines, one time step per port access,
// for waveform viewers (GTKWave, PulseView) and for replaying a session.
// Within one process the dump goes on across the simulator's unloading
// (each PEXU_Close), with time counting on, as long as the file is as the
// last binding left it.
#ifndef PEXUSIM_TRACE_H
#define PEXUSIM_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace pexusim {

class LineTrace {
public:
    LineTrace() = default;
    ~LineTrace();
    LineTrace(const LineTrace &) = delete;
    LineTrace &operator=(const LineTrace &) = delete;

    // The count of port accesses the dump's time follows; it must outlive
    // the dump.
    void followAccesses(const std::uint64_t *accesses) { accesses_ = accesses; }

    // Go on with the dump this process left in path, or create or truncate
    // it and write the header and the lines' first values; false when the
    // file cannot be written.
    bool open(const char *path);
    // Close the dump, keeping where it ended for the next binding.
    void close();
    // Make the next dump of this process start afresh.
    static void forgetSession();
    bool active() const { return file_ != nullptr; }

    // The lines after port access number time (counted from 1). The test
    // for an open dump is inline: without one the bus pays no call.
    void dataWritten(std::uint64_t time, std::uint8_t data) {
        if (file_ != nullptr) change(startTime_ + time, data, status_);
    }
    void statusRead(std::uint64_t time, std::uint8_t status) {
        if (file_ != nullptr) change(startTime_ + time, data_, status);
    }

private:
    bool resume(const char *path);
    void change(std::uint64_t time, std::uint8_t data, std::uint8_t status);
    void dump(char id, unsigned value);
    // The text written, or the trace stopped where it would pass the
    // process's file-size limit (the signal that raises ends the process).
    void put(const char *text, std::size_t size);
    void putTime(std::uint64_t time);

    std::FILE *file_ = nullptr;
    std::uint64_t written_ = 0, limit_ = 0; // the file's bytes, and at most
    std::string path_;
    const std::uint64_t *accesses_ = nullptr;
    std::uint64_t startTime_ = 0; // the time the last binding's dump ended at
    std::uint64_t stamped_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t status_ = 0;
};

} // namespace pexusim

#endif /* PEXUSIM_TRACE_H */
