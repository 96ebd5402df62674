// POSIX: open with O_NONBLOCK, so a FIFO without its other end does not hold
// the caller (a writer's open then fails at once), then fstat the descriptor
// itself (no race with a file swapped in between) and hand a regular file to
// stdio. The writer adds O_NOFOLLOW and truncates only after the check.
#include "regular_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace pexu {
namespace {

constexpr mode_t kNewFileMode = 0666; // as fopen creates files, less the umask

void say(OpenProblem *problem, OpenProblem what) {
    if (problem != nullptr) *problem = what;
}

// The descriptor, made blocking again, when it is a regular file; closed and
// -1 otherwise.
int keepRegularFile(int descriptor, OpenProblem *problem = nullptr) {
    if (descriptor < 0) {
        say(problem, OpenProblem::CannotOpen);
        return -1;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        say(problem, OpenProblem::NotARegularFile);
        return -1;
    }
    say(problem, OpenProblem::None);
    // Reads and writes of a regular file never block; clear the flag all
    // the same.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

std::FILE *streamOf(int descriptor, const char *mode) {
    if (descriptor < 0) return nullptr;
    std::FILE *file = ::fdopen(descriptor, mode);
    if (file == nullptr) ::close(descriptor);
    return file;
}

} // namespace

// POSIX has no text mode: both modes read the bytes as they are.
std::FILE *openRegularFileForReading(const char *path, FileMode, OpenProblem *problem) {
    return streamOf(keepRegularFile(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), problem),
                    "r");
}

namespace {

std::FILE *openForWriting(const char *path, bool truncate) {
    const int descriptor = keepRegularFile(
        ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode));
    // A file a recording holds (an exclusive flock) is left as it is.
    if (descriptor >= 0 &&
        (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || (truncate && ::ftruncate(descriptor, 0) != 0))) {
        ::close(descriptor);
        return nullptr;
    }
    return streamOf(descriptor, "w");
}

} // namespace

std::FILE *openRegularFileForWriting(const char *path) { return openForWriting(path, true); }

std::FILE *openRegularFileForRewriting(const char *path) { return openForWriting(path, false); }

bool finishRewriting(std::FILE *file) {
    bool done = std::fflush(file) == 0;
    const off_t end = ::lseek(::fileno(file), 0, SEEK_CUR);
    // Cutting at the length it already has changes nothing.
    done = done && end >= 0 && ::ftruncate(::fileno(file), end) == 0;
    return std::fclose(file) == 0 && done;
}

// Linux makes a file with no name at all (O_TMPFILE); elsewhere, or on a
// file system without it, a file of a random name (mkstemp: O_EXCL, mode
// 0600) is unlinked at once.
std::FILE *openScratchFile() {
    const char *variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && variable[0] == '/' ? variable : "/tmp";
#ifdef O_TMPFILE
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return streamOf(unnamed, "w+");
#endif
    std::string name = folder + "/pexu-scratch-XXXXXX";
    const int descriptor = ::mkstemp(&name[0]);
    if (descriptor < 0) return nullptr;
    ::unlink(name.c_str());
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    return streamOf(descriptor, "w+");
}

} // namespace pexu
