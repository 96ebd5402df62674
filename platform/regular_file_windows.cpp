// Windows: opening a named pipe or a device (CON, NUL, COM1) by name
// succeeds, so the handle is checked for a regular file on disk before stdio
// reads or writes through it. Opening itself does not wait for a pipe's
// other end. The writer opens a symbolic link or junction itself, not what
// it points to (FILE_FLAG_OPEN_REPARSE_POINT), and refuses it by its
// attributes; it truncates only after the checks.
#include "regular_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace pexu {
namespace {

constexpr DWORD kNotARegularFile =
    FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

bool isRegularFileOnDisk(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & kNotARegularFile) == 0;
}

} // namespace

std::FILE *openRegularFileForReading(const char *path, FileMode mode, OpenProblem *problem) {
    const bool text = mode == FileMode::Text;
    const int descriptor = ::_open(path, _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
    if (descriptor < 0) {
        if (problem != nullptr) *problem = OpenProblem::CannotOpen;
        return nullptr;
    }
    struct _stat64 status;
    if (::_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(descriptor);
        if (problem != nullptr) *problem = OpenProblem::NotARegularFile;
        return nullptr;
    }
    if (problem != nullptr) *problem = OpenProblem::None;
    std::FILE *file = ::_fdopen(descriptor, text ? "r" : "rb");
    if (file == nullptr) ::_close(descriptor);
    return file;
}

namespace {

// The handle handed to stdio; closed, and null, when it cannot be.
std::FILE *streamOfHandle(HANDLE handle, int flags, const char *mode) {
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *file = ::_fdopen(descriptor, mode);
    if (file == nullptr) ::_close(descriptor); // closes the handle too
    return file;
}

std::FILE *openForWriting(const char *path, bool truncate) {
    // Shared as fopen shares a file; created when missing, kept otherwise
    // until it has passed the checks.
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!isRegularFileOnDisk(handle) || (truncate && !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return nullptr;
    }
    return streamOfHandle(handle, _O_WRONLY | _O_TEXT, "w");
}

} // namespace

std::FILE *openRegularFileForWriting(const char *path) { return openForWriting(path, true); }

// Cut to nothing at once, as the writer does: the cost of that is ext4's,
// not NTFS's, and a file written over in place would show a reader the new
// lines over the old ones, whose tail outweighs them.
std::FILE *openRegularFileForRewriting(const char *path) { return openForWriting(path, true); }

bool finishRewriting(std::FILE *file) {
    // After the flush the handle's file pointer is where the writing ended.
    bool done = std::fflush(file) == 0;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    done = done && handle != INVALID_HANDLE_VALUE && SetEndOfFile(handle);
    return std::fclose(file) == 0 && done;
}

// A file the system deletes when its handle closes, however the process
// ends; shared with nobody while open.
std::FILE *openScratchFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    wchar_t name[MAX_PATH + 1];
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"pxs", 0, name) == 0) return nullptr;
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    return streamOfHandle(handle, _O_RDWR | _O_BINARY, "w+b");
}

} // namespace pexu
