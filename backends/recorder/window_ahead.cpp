#include "window_ahead.h"

#include "this_process.h"

namespace pexurec {

bool mapWindowThatFits(const pexu::RecordingFile &file, std::uint64_t start, std::size_t &size, char *&window,
                       std::string &why) {
    constexpr std::size_t kSmallest = 64 * 1024;
    char reason[512] = "";
    for (;;) {
        if (pexu::mapRecordingWindow(file, start, size, window, reason, sizeof reason)) return true;
        if (size / 2 < kSmallest || size % 2 != 0) break;
        size /= 2;
    }
    why = reason;
    return false;
}

WindowAhead::~WindowAhead() {
    stop();
    if (process_ == 0 || process_ == pexu::currentProcessId()) sync_.~Sync();
}

bool WindowAhead::start(const pexu::RecordingFile &file) {
    stop();
    if (!pexu::recordingWindowsMappedAhead()) return false;
    file_ = &file;
    process_ = pexu::currentProcessId();
    asked_ = done_ = quit_ = false;
    try {
        thread_ = std::thread(&WindowAhead::run, this);
    } catch (...) {
        return false;
    }
    return true;
}

void WindowAhead::request(std::uint64_t start, std::size_t size, char *left, std::size_t leftSize) {
    {
        std::lock_guard<std::mutex> lock(sync_.mutex);
        start_ = start;
        size_ = size;
        left_ = left;
        leftSize_ = leftSize;
        asked_ = true;
        done_ = false;
    }
    sync_.changed.notify_all();
}

bool WindowAhead::take(char *&window, std::size_t &size, std::string &why) {
    std::unique_lock<std::mutex> lock(sync_.mutex);
    sync_.changed.wait(lock, [this] { return done_; });
    done_ = false;
    size = size_;
    window = window_;
    window_ = nullptr;
    why = why_;
    return window != nullptr;
}

void WindowAhead::stop() {
    if (!thread_.joinable()) return;
    // A child forked while recording (the host starting a program) has no
    // such thread: nothing to wait for, nothing of the parent's to unmap.
    if (process_ != pexu::currentProcessId()) {
        thread_.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(sync_.mutex);
        quit_ = true;
    }
    sync_.changed.notify_all();
    thread_.join();
    if (asked_) pexu::unmapRecordingWindow(left_, leftSize_);
    pexu::unmapRecordingWindow(window_, size_);
    window_ = left_ = nullptr;
    asked_ = done_ = false;
}

void WindowAhead::run() {
    const std::size_t page = pexu::recordingWindowAlignment();
    std::unique_lock<std::mutex> lock(sync_.mutex);
    for (;;) {
        sync_.changed.wait(lock, [this] { return asked_ || quit_; });
        if (quit_) break;
        asked_ = false;
        const std::uint64_t start = start_;
        std::size_t size = size_;
        char *left = left_;
        const std::size_t leftSize = leftSize_;
        lock.unlock();
        pexu::unmapRecordingWindow(left, leftSize);
        char *window = nullptr;
        std::string why;
        if (mapWindowThatFits(*file_, start, size, window, why)) {
            // Past the recording's end: every byte is still 0.
            for (std::size_t at = 0; at < size; at += page) static_cast<volatile char *>(window)[at] = 0;
        }
        lock.lock();
        size_ = size;
        window_ = window;
        why_ = why;
        done_ = true;
        sync_.changed.notify_all();
    }
}

} // namespace pexurec
