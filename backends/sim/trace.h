// A Value Change Dump of the port's lines, one time step per port access,
// for waveform viewers (GTKWave, PulseView).
#ifndef PEXUSIM_TRACE_H
#define PEXUSIM_TRACE_H

#include <cstdint>
#include <cstdio>

namespace pexusim {

class LineTrace {
public:
    LineTrace() = default;
    ~LineTrace();
    LineTrace(const LineTrace &) = delete;
    LineTrace &operator=(const LineTrace &) = delete;

    // Create or truncate path and write the header and the lines' first
    // values; false when the file cannot be written.
    bool open(const char *path);
    void close();
    bool active() const { return file_ != nullptr; }

    // The lines after port access number time (counted from 1). The test
    // for an open dump is inline: without one the bus pays no call.
    void dataWritten(std::uint64_t time, std::uint8_t data) {
        if (file_ != nullptr) change(time, data, status_);
    }
    void statusRead(std::uint64_t time, std::uint8_t status) {
        if (file_ != nullptr) change(time, data_, status);
    }

private:
    void change(std::uint64_t time, std::uint8_t data, std::uint8_t status);
    void dump(const char *id, unsigned value);

    std::FILE *file_ = nullptr;
    std::uint64_t stamped_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t status_ = 0;
};

} // namespace pexusim

#endif /* PEXUSIM_TRACE_H */
