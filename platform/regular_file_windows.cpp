// Windows: opening a named pipe or a device (CON, NUL, COM1) by name
// succeeds, so the descriptor is checked for a regular file before stdio
// reads from it. Opening itself does not wait for a pipe's other end.
#include "regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace pexu {

std::FILE *openRegularFileForReading(const char *path) {
    const int descriptor = ::_open(path, _O_RDONLY | _O_TEXT);
    if (descriptor < 0) return nullptr;
    struct _stat64 status;
    if (::_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(descriptor);
        return nullptr;
    }
    std::FILE *file = ::_fdopen(descriptor, "r");
    if (file == nullptr) ::_close(descriptor);
    return file;
}

} // namespace pexu
