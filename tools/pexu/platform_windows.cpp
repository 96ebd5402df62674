// Windows side of the tool: LoadLibraryA for inspecting the port-access DLL,
// the console check, MoveFileExA.
#include "platform.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace pexucli {
namespace {

// A 64-bit process cannot load the 32-bit DLL; the 64-bit one exports the
// same names.
#if defined(_WIN64)
constexpr const char *kDefaultPortLibrary = "inpoutx64.dll";
#else
constexpr const char *kDefaultPortLibrary = "inpout32.dll";
#endif

std::string lastErrorText() {
    const DWORD code = GetLastError();
    char text[512] = {0};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message + " (error " + std::to_string(static_cast<unsigned long>(code)) + ")";
}

} // namespace

std::vector<std::string> defaultPortLibraryCandidates() { return {kDefaultPortLibrary}; }

std::string describeDefaultPortLibrary() {
    return std::string(kDefaultPortLibrary) + " on the DLL search path";
}

std::string fixForMissingDefaultPortLibrary() {
    return std::string("put ") + kDefaultPortLibrary +
           " beside the program or in a folder on PATH, or set PEXU_PORT_LIBRARY to its path";
}

std::string fixForClosedDriver() {
    return std::string("run the program once as administrator, so that ") + kDefaultPortLibrary +
           " can install its driver";
}

OpenedLibrary openLibrary(const std::string &nameOrPath) {
    OpenedLibrary opened;
    HMODULE module = LoadLibraryA(nameOrPath.c_str());
    if (module == nullptr) {
        opened.error = lastErrorText();
        return opened;
    }
    opened.handle = reinterpret_cast<void *>(module);
    char path[MAX_PATH] = {0};
    if (GetModuleFileNameA(module, path, sizeof path) > 0)
        opened.path = path;
    return opened;
}

void *librarySymbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

bool isTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

bool replaceFile(const std::string &from, const std::string &to, std::string &error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastErrorText();
    return false;
}

std::string temporarySibling(const std::string &path) {
    return path + ".tmp." + std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
}

} // namespace pexucli
