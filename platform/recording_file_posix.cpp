// POSIX: the recording's files opened without blocking (a FIFO is refused,
// not waited on) and never through a link, held with an exclusive flock
// (which the simulator's trace respects too), grown with posix_fallocate
// within the file-size limit and mapped shared, so every store reaches the
// page cache.
#include "recording_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pexu {
namespace {

bool fail(const char *path, const char *what, int error, char *why, std::size_t whySize) {
    std::snprintf(why, whySize, "%s: %s%s%s", path, what, error != 0 ? ": " : "",
                  error != 0 ? std::strerror(error) : "");
    return false;
}

int descriptorOf(const RecordingFile &file) { return static_cast<int>(file.handle); }

// A regular file, not held by another recording; length receives its
// length.
bool usableDescriptor(int descriptor, const char *path, std::uint64_t &length, char *why,
                      std::size_t whySize) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return fail(path, "cannot be examined", errno, why, whySize);
    if (!S_ISREG(status.st_mode)) return fail(path, "is not a regular file", 0, why, whySize);
    length = static_cast<std::uint64_t>(status.st_size);
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0)
        return fail(path, errno == EWOULDBLOCK ? "another recording writes to it" : "cannot be locked",
                    errno == EWOULDBLOCK ? 0 : errno, why, whySize);
    return true;
}

} // namespace

bool canRecordTo(const char *path, char *why, std::size_t whySize) {
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode))
        return fail(path, "is a symbolic link, which a recording never writes through", 0, why, whySize);
    // A FIFO without a reader would not even open for writing.
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode))
        return fail(path, "is not a regular file", 0, why, whySize);
    int descriptor = open(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (descriptor >= 0) {
        std::uint64_t length = 0;
        const bool usable = usableDescriptor(descriptor, path, length, why, whySize);
        close(descriptor); // releases the lock taken to test it
        return usable;
    }
    if (errno != ENOENT) return fail(path, "cannot be written", errno, why, whySize);
    // None yet: one made and removed again tells whether the folder takes it.
    descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return fail(path, "cannot be created", errno, why, whySize);
    close(descriptor);
    unlink(path);
    return true;
}

namespace {

// A mapped file that another account may write to could be truncated
// under the mapping, which ends the process (SIGBUS): the file must be this
// account's own, and nobody else may write to it.
bool onlyOursToWrite(int descriptor, const char *path, char *why, std::size_t whySize) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return fail(path, "cannot be examined", errno, why, whySize);
    if (status.st_uid != geteuid())
        return fail(path, "belongs to another account, which could cut it under the recording", 0, why,
                    whySize);
    const mode_t others = S_IWGRP | S_IWOTH;
    if ((status.st_mode & others) != 0 && fchmod(descriptor, status.st_mode & 07777 & ~others) != 0)
        return fail(path, "cannot be kept from other accounts", errno, why, whySize);
    return true;
}

} // namespace

bool openRecordingFile(RecordingFile &file, const char *path, bool keep, std::uint64_t &end, char *why,
                       std::size_t whySize) {
    // Mapped for writing needs read access too.
    const int descriptor =
        open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return fail(path, "cannot be opened", errno, why, whySize);
    std::uint64_t length = 0;
    bool ready = usableDescriptor(descriptor, path, length, why, whySize) &&
                 onlyOursToWrite(descriptor, path, why, whySize);
    if (ready && !keep && ftruncate(descriptor, 0) != 0)
        ready = fail(path, "cannot be emptied", errno, why, whySize);
    if (!ready) {
        close(descriptor);
        return false;
    }
    file.handle = descriptor;
    end = keep ? length : 0;
    return true;
}

std::uint64_t recordingFileSizeLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

bool mapRecordingWindow(const RecordingFile &file, std::uint64_t start, std::size_t size, char *&window,
                        char *why, std::size_t whySize) {
    window = nullptr;
    // Growing past the limit would raise SIGXFSZ, which ends the process.
    if (start + size > recordingFileSizeLimit())
        return fail("recording file", "cannot grow past the file-size limit (ulimit -f)", 0, why, whySize);
    const int descriptor = descriptorOf(file);
    // Grown here, so that a full disk fails now instead of faulting a later
    // store into the mapping.
    const int grown = posix_fallocate(descriptor, static_cast<off_t>(start), static_cast<off_t>(size));
    if (grown != 0) return fail("recording file", "cannot grow", grown, why, whySize);
    void *mapped =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return fail("recording file", "cannot be mapped", errno, why, whySize);
    window = static_cast<char *>(mapped);
    return true;
}

void unmapRecordingWindow(char *window, std::size_t size) {
    if (window != nullptr) munmap(window, size);
}

void closeRecordingFile(RecordingFile &file, std::uint64_t end) {
    if (file.handle < 0) return;
    // A cut that fails leaves the padding, which the reader skips.
    const bool cut = ftruncate(descriptorOf(file), static_cast<off_t>(end)) == 0;
    static_cast<void>(cut);
    close(descriptorOf(file));
    file.handle = -1;
}

bool recordingWindowsMappedAhead() { return true; }

bool holdRecordingTarget(const char *path, std::intptr_t &handle, char *why, std::size_t whySize) {
    const int descriptor =
        open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return fail(path, "cannot be opened", errno, why, whySize);
    std::uint64_t length = 0;
    if (!usableDescriptor(descriptor, path, length, why, whySize)) {
        close(descriptor);
        return false;
    }
    handle = descriptor;
    return true;
}

void releaseRecordingTarget(std::intptr_t &handle) {
    if (handle >= 0) close(static_cast<int>(handle));
    handle = -1;
}

bool sameFile(const char *first, const char *second) {
    struct stat a {
    }, b{};
    return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::FILE *openRecordingForReading(const char *path, char *why, std::size_t whySize) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        fail(path, "cannot be read", errno, why, whySize);
        return nullptr;
    }
    struct stat status {};
    std::FILE *file = nullptr;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        fail(path, "is not a regular file", 0, why, whySize);
    else if ((file = fdopen(descriptor, "rb")) == nullptr)
        fail(path, "cannot be read", errno, why, whySize);
    if (file == nullptr) close(descriptor);
    return file;
}

std::FILE *createNewFile(const char *path, char *why, std::size_t whySize) {
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
        fail(path, "cannot be created", errno, why, whySize);
        return nullptr;
    }
    std::FILE *file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        fail(path, "cannot be written", errno, why, whySize);
        close(descriptor);
        unlink(path);
    }
    return file;
}

bool replaceFile(const char *from, const char *to, char *why, std::size_t whySize) {
    return rename(from, to) == 0 || fail(to, "cannot be replaced", errno, why, whySize);
}

std::size_t recordingWindowAlignment() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

} // namespace pexu
