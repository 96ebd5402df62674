// Windows dynamic loading: LoadLibraryA/GetProcAddress/FreeLibrary. The
// default port-access library is the inpout DLL of the process's bitness: a
// 64-bit process cannot load the 32-bit DLL, and the 64-bit one exports the
// same names.
#include "loader.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace pexu {
namespace {

#if defined(_WIN64)
constexpr const char *kDefaultLibrary = "inpoutx64.dll";
#else
constexpr const char *kDefaultLibrary = "inpout32.dll";
#endif

void copyText(const char *text, char *out, std::size_t size) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

std::size_t defaultCandidates(LibraryName *out, std::size_t max) {
    if (max == 0) return 0;
    copyText(kDefaultLibrary, out[0].text, sizeof out[0].text);
    return 1;
}

thread_local DWORD lastOpenError = 0;

void *openNamed(const char *name) {
    // No "cannot find module" dialog box in the user's session.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(name);
    lastOpenError = module == nullptr ? GetLastError() : 0;
    SetErrorMode(previousMode);
    return reinterpret_cast<void *>(module);
}

void lastError(char *out, std::size_t size) {
    if (size == 0) return;
    char message[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, lastOpenError, 0,
                   message, sizeof message, nullptr);
    // System messages end in CR LF.
    for (char *end = message + std::strlen(message);
         end > message && (end[-1] == '\r' || end[-1] == '\n' || end[-1] == ' ');)
        *--end = '\0';
    std::snprintf(out, size, "error %lu%s%s", static_cast<unsigned long>(lastOpenError),
                  message[0] ? ": " : "", message);
}

void pathOf(void *handle, char *out, std::size_t size) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(static_cast<HMODULE>(handle), path, sizeof path);
    copyText(path, out, size);
}

void *symbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

constexpr Loader kWindowsLoader = {defaultCandidates, openNamed, lastError, pathOf, symbol, close};

} // namespace

const Loader &platformLoader() { return kWindowsLoader; }

} // namespace pexu
