// Windows: the recording file opened without write sharing (a second
// recording, or any other writer, is refused while it is held), grown and
// mapped one window at a time through a file mapping object; the system
// writes a view's pages back however the process ends.
#include "recording_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pexu {
namespace {

bool fail(const char *path, const char *what, DWORD error, char *why, std::size_t whySize) {
    char message[256] = "";
    if (error != 0)
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message,
                       sizeof message, nullptr);
    // System messages end in CR LF.
    for (char *end = message + std::strlen(message);
         end > message && (end[-1] == '\r' || end[-1] == '\n' || end[-1] == ' ');)
        *--end = '\0';
    if (error != 0)
        std::snprintf(why, whySize, "%s: %s: error %lu%s%s", path, what, static_cast<unsigned long>(error),
                      message[0] ? ": " : "", message);
    else
        std::snprintf(why, whySize, "%s: %s", path, what);
    return false;
}

HANDLE handleOf(const RecordingFile &file) { return reinterpret_cast<HANDLE>(file.handle); }

bool failOpen(const char *path, const char *what, char *why, std::size_t whySize) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
        return fail(path, "another recording or program writes to it", 0, why, whySize);
    return fail(path, what, error, why, whySize);
}

} // namespace

bool canRecordTo(const char *path, char *why, std::size_t whySize) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return fail(path, "is a symbolic link, which a recording never writes through", 0, why, whySize);
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return failOpen(path, "cannot be written", why, whySize);
        // None yet: one made and removed again tells whether the folder takes it.
        handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return failOpen(path, "cannot be created", why, whySize);
    }
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return regular || fail(path, "is not a regular file", 0, why, whySize);
}

bool openRecordingFile(RecordingFile &file, const char *path, bool keep, std::uint64_t &end, char *why,
                       std::size_t whySize) {
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failOpen(path, "cannot be opened", why, whySize);
    LARGE_INTEGER length{};
    bool ready =
        GetFileType(handle) == FILE_TYPE_DISK || fail(path, "is not a regular file", 0, why, whySize);
    if (ready && !GetFileSizeEx(handle, &length))
        ready = fail(path, "cannot be examined", GetLastError(), why, whySize);
    if (ready && !keep) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
            ready = fail(path, "cannot be emptied", GetLastError(), why, whySize);
        length = zero;
    }
    if (!ready) {
        CloseHandle(handle);
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    end = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool mapRecordingWindow(const RecordingFile &file, std::uint64_t start, std::size_t size, char *&window,
                        char *why, std::size_t whySize) {
    window = nullptr;
    const std::uint64_t windowEnd = start + size;
    // A mapping object larger than the file grows the file to its size.
    HANDLE mapping =
        CreateFileMappingA(handleOf(file), nullptr, PAGE_READWRITE, static_cast<DWORD>(windowEnd >> 32),
                           static_cast<DWORD>(windowEnd), nullptr);
    if (mapping == nullptr) return fail("recording file", "cannot grow", GetLastError(), why, whySize);
    void *view = MapViewOfFile(mapping, FILE_MAP_WRITE, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start), size);
    const DWORD error = GetLastError();
    CloseHandle(mapping); // the view holds it
    if (view == nullptr) return fail("recording file", "cannot be mapped", error, why, whySize);
    window = static_cast<char *>(view);
    return true;
}

void unmapRecordingWindow(char *window, std::size_t) {
    if (window != nullptr) UnmapViewOfFile(window);
}

void closeRecordingFile(RecordingFile &file, std::uint64_t end) {
    if (file.handle == -1) return;
    // A cut that fails leaves the padding, which the reader skips.
    LARGE_INTEGER length{};
    length.QuadPart = static_cast<LONGLONG>(end);
    if (SetFilePointerEx(handleOf(file), length, nullptr, FILE_BEGIN)) SetEndOfFile(handleOf(file));
    CloseHandle(handleOf(file));
    file.handle = -1;
}

// The recording ends when the DLL is detached, under the loader's lock.
bool recordingWindowsMappedAhead() { return false; }

std::uint64_t recordingFileSizeLimit() { return UINT64_MAX; }

bool holdRecordingTarget(const char *path, std::intptr_t &handle, char *why, std::size_t whySize) {
    // Readers may share it; a writer may not. No link is followed.
    HANDLE held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) return failOpen(path, "cannot be opened", why, whySize);
    if (GetFileType(held) != FILE_TYPE_DISK) {
        CloseHandle(held);
        return fail(path, "is not a regular file", 0, why, whySize);
    }
    handle = reinterpret_cast<std::intptr_t>(held);
    return true;
}

void releaseRecordingTarget(std::intptr_t &handle) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = -1;
}

bool sameFile(const char *first, const char *second) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const char *paths[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        HANDLE handle = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(handle, &info[i]) != 0;
        CloseHandle(handle);
        if (!known) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

namespace {

// A stream on the opened handle (taken: closed on failure too), or null.
std::FILE *streamOf(HANDLE handle, int flags, const char *mode) {
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    std::FILE *file = descriptor < 0 ? nullptr : _fdopen(descriptor, mode);
    if (file == nullptr) {
        if (descriptor < 0)
            CloseHandle(handle);
        else
            _close(descriptor);
    }
    return file;
}

} // namespace

std::FILE *openRecordingForReading(const char *path, char *why, std::size_t whySize) {
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failOpen(path, "cannot be read", why, whySize);
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        fail(path, "is not a regular file", 0, why, whySize);
        return nullptr;
    }
    std::FILE *file = streamOf(handle, _O_RDONLY, "rb");
    if (file == nullptr) fail(path, "cannot be read", 0, why, whySize);
    return file;
}

std::FILE *createNewFile(const char *path, char *why, std::size_t whySize) {
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failOpen(path, "cannot be created", why, whySize);
        return nullptr;
    }
    std::FILE *file = streamOf(handle, _O_WRONLY, "wb");
    if (file == nullptr) {
        DeleteFileA(path);
        fail(path, "cannot be written", 0, why, whySize);
    }
    return file;
}

bool replaceFile(const char *from, const char *to, char *why, std::size_t whySize) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0 ||
           failOpen(to, "cannot be replaced", why, whySize);
}

std::size_t recordingWindowAlignment() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwAllocationGranularity;
}

} // namespace pexu
