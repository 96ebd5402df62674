// POSIX: open with O_NONBLOCK, so a FIFO without a writer does not hold the
// caller, then fstat the descriptor itself (no race with a file swapped in
// between) and hand a regular file to stdio.
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexu {

std::FILE *openRegularFileForReading(const char *path) {
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    // Reads of a regular file never block; clear the flag all the same.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE *file = ::fdopen(descriptor, "r");
    if (file == nullptr) ::close(descriptor);
    return file;
}

} // namespace pexu
