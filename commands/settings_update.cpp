#include "settings_update.h"

#include "file_access.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace pexucmd {
namespace {

// A write holds the lock for milliseconds; a holder that takes longer is
// stuck, or someone else's, and must not freeze the caller (in Scilab, its
// console).
constexpr std::chrono::seconds kLockWait{10};
constexpr std::chrono::milliseconds kLockPoll{50};

std::unique_ptr<FileLock> takeLock(const std::string &lockPath, std::string &error) {
    std::unique_ptr<FileLock> lock = openLockFile(lockPath, error);
    if (!lock) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    bool told = false;
    for (;;) {
        switch (lock->tryLock(error)) {
        case FileLock::Attempt::Taken: return lock;
        case FileLock::Attempt::Failed: error = lockPath + ": " + error; return nullptr;
        case FileLock::Attempt::Busy: break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = lockPath + ": still locked by " + lock->holder() + " after " +
                    std::to_string(kLockWait.count()) + " s; nothing was written";
            return nullptr;
        }
        if (!told) {
            // Said at once, where the caller's console shows it.
            std::fprintf(stderr, "pexu: waiting for the lock held by %s on %s (up to %d s)\n",
                         lock->holder().c_str(), lockPath.c_str(), static_cast<int>(kLockWait.count()));
            std::fflush(stderr);
            told = true;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

// An entry for key, as the settings reader sees it: not a comment, the key
// in the first column and then a space or "=".
bool isEntryFor(const std::string &line, const std::string &key) {
    if (line.empty() || line[0] == '#') return false;
    if (line.compare(0, key.size(), key) != 0 || line.size() == key.size()) return false;
    const char next = line[key.size()];
    return next == ' ' || next == '=';
}

// The line end a new line should get: the file's first one, or "\n".
std::string lineEndOf(const std::string &text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos && newline > 0 && text[newline - 1] == '\r') return "\r\n";
    return "\n";
}

} // namespace

std::string withKeysSet(const std::string &original, const std::vector<KeyValue> &values) {
    std::vector<bool> present(values.size(), false);
    std::string result;
    std::size_t start = 0;
    while (start < original.size()) {
        std::size_t end = original.find('\n', start);
        end = end == std::string::npos ? original.size() : end + 1;
        std::string line = original.substr(start, end - start);
        start = end;
        std::size_t contentLength = line.size();
        while (contentLength > 0 && (line[contentLength - 1] == '\n' || line[contentLength - 1] == '\r'))
            --contentLength;
        const std::string content = line.substr(0, contentLength);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!isEntryFor(content, values[i].first)) continue;
            line = values[i].first + "=" + std::to_string(values[i].second) + line.substr(contentLength);
            present[i] = true;
            break;
        }
        result += line;
    }
    const std::string lineEnd = lineEndOf(original);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (present[i]) continue;
        if (!result.empty() && result.back() != '\n') result += lineEnd;
        result += values[i].first + "=" + std::to_string(values[i].second) + lineEnd;
    }
    return result;
}

std::string lockFileFor(const std::string &path) { return path + ".lock"; }

bool setKeysInFile(const std::string &path, const std::vector<KeyValue> &values, std::string &error) {
    // Another run may be between its reading and its replacing: without
    // the lock the later rename would drop the earlier one's keys.
    const std::unique_ptr<FileLock> lock = takeLock(lockFileFor(path), error);
    if (!lock) return false;
    std::string original;
    switch (fileKindAt(path)) {
    case FileKind::Missing: break; // nothing to keep
    case FileKind::Regular:
        if (!readRegularFile(path, original, error)) return false;
        break;
    case FileKind::SymbolicLink:
        // Replacing the link would cut it; writing through it would let a
        // link planted in a shared folder aim the write at any file.
        error = path + " is a symbolic link, which is not replaced; run in the folder of its "
                       "target, or replace the link by a copy of the file";
        return false;
    case FileKind::Other:
        error = path + " is not a regular file (a folder, a FIFO or a device), which is not replaced";
        return false;
    }
    return replaceFileContents(path, withKeysSet(original, values), error);
}

} // namespace pexucmd
