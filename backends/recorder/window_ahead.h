// A thread of the recorder's own that maps the recording's next window
// while the session writes into the one before, and touches each of its
// pages, so that the port accesses never wait for the file to grow nor take
// a page fault; it unmaps the window left behind too.
#ifndef PEXUREC_WINDOW_AHEAD_H
#define PEXUREC_WINDOW_AHEAD_H

#include "recording_file.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace pexurec {

// Map the window of size bytes at start or, where the disk has no room for
// it, the largest half of it, down to 64 KiB, that fits; size receives the
// size mapped. False and the reason in why when none fits.
bool mapWindowThatFits(const pexu::RecordingFile &file, std::uint64_t start, std::size_t &size, char *&window,
                       std::string &why);

class WindowAhead {
public:
    WindowAhead() : sync_() {}
    ~WindowAhead();
    WindowAhead(const WindowAhead &) = delete;
    WindowAhead &operator=(const WindowAhead &) = delete;

    // Map windows of file from now on; false when no thread can be started
    // (the caller maps them itself then).
    bool start(const pexu::RecordingFile &file);
    bool running() const { return thread_.joinable(); }

    // Have the window of size bytes at start mapped, and the one at left
    // (null for none) unmapped.
    void request(std::uint64_t start, std::size_t size, char *left, std::size_t leftSize);
    // Wait for the window asked for; false and the reason in why when it
    // could not be mapped. size receives its size.
    bool take(char *&window, std::size_t &size, std::string &why);

    // End the thread, with what it holds unmapped.
    void stop();

private:
    void run();

    const pexu::RecordingFile *file_ = nullptr;
    unsigned long process_ = 0; // the one that started the thread
    std::size_t size_ = 0, leftSize_ = 0;
    std::thread thread_;
    // The thread's mutex and condition variable, built in place: a child
    // forked while the thread waited holds a copy of that wait, so
    // destroying them there would wait for the thread (absent in the child)
    // forever; the child leaves them as they are.
    struct Sync {
        std::mutex mutex;
        std::condition_variable changed;
    };
    union {
        Sync sync_;
    };
    bool asked_ = false, done_ = false, quit_ = false;
    std::uint64_t start_ = 0;
    char *left_ = nullptr, *window_ = nullptr;
    std::string why_;
};

} // namespace pexurec

#endif /* PEXUREC_WINDOW_AHEAD_H */
