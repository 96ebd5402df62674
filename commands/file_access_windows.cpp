// Windows side of the settings file's safe reading and replacement
// (CreateFileA with CREATE_NEW, MoveFileExA, LockFileEx).
#include "file_access.h"

#include <windows.h>

#include <random>

namespace pexucmd {
namespace {

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char text[512] = {0};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message + " (error " + std::to_string(static_cast<unsigned long>(code)) + ")";
}

std::string failure(const std::string &path, const char *what) {
    return path + ": " + what + ": " + lastErrorText();
}

bool writeAll(HANDLE file, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(text.size() - done);
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

class WindowsFileLock : public FileLock {
public:
    explicit WindowsFileLock(HANDLE file) : file_(file) {}
    ~WindowsFileLock() override { CloseHandle(file_); } // closing releases the lock

    Attempt tryLock(std::string &error) override {
        OVERLAPPED whole{};
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                       &whole))
            return Attempt::Taken;
        if (GetLastError() == ERROR_LOCK_VIOLATION) return Attempt::Busy;
        error = "cannot lock: " + lastErrorText();
        return Attempt::Failed;
    }

    // Windows names no holder of a byte-range lock.
    std::string holder() const override { return "another program"; }

private:
    HANDLE file_;
};

} // namespace

FileKind fileKindAt(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileKind::Missing
                                                                            : FileKind::Other;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Other;
    return FileKind::Regular;
}

bool readRegularFile(const std::string &path, std::string &text, std::string &error) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = failure(path, "cannot open");
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = path + ": not a regular file";
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        text.append(buffer, got);
    if (!ok) error = failure(path, "read error");
    CloseHandle(file);
    return ok;
}

bool replaceFileContents(const std::string &path, const std::string &text, std::string &error) {
    // CREATE_NEW fails on anything already there, a planted link included;
    // a random name makes a collision unlikely and a retry cheap.
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = path + "." + std::to_string(random() % 1000000000000ULL);
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = failure(path, "cannot create a temporary file beside it");
        return false;
    }
    bool ok = writeAll(file, text) && FlushFileBuffers(file);
    if (!ok) error = failure(temporary, "write error");
    CloseHandle(file);
    // The old file's attributes (read-only stays read-only).
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (ok && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(temporary.c_str(), attributes);
    if (ok && !(ok = MoveFileExA(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)))
        error = failure(path, "cannot replace it");
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

std::unique_ptr<FileLock> openLockFile(const std::string &lockPath, std::string &error) {
    HANDLE file =
        CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = failure(lockPath, "cannot open the lock file");
        return nullptr;
    }
    return std::make_unique<WindowsFileLock>(file);
}

} // namespace pexucmd
