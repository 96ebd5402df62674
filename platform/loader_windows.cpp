// Windows dynamic loading: LoadLibraryA/GetProcAddress/FreeLibrary. The
// default port-access library is the inpout DLL of the process's bitness: a
// 64-bit process cannot load the 32-bit DLL, and the 64-bit one exports the
// same names.
#include "loader.h"

#include <windows.h>

#include <cstdio>

namespace pexu {
namespace {

#if defined(_WIN64)
constexpr const char *kDefaultLibrary = "inpoutx64.dll";
#else
constexpr const char *kDefaultLibrary = "inpout32.dll";
#endif

void *openNamed(const char *name) { return reinterpret_cast<void *>(LoadLibraryA(name)); }

void *openDefault() { return openNamed(kDefaultLibrary); }

void *symbol(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void describeDefault(char *out, std::size_t size) {
    std::snprintf(out, size, "%s on the DLL search path", kDefaultLibrary);
}

constexpr Loader kWindowsLoader = {openDefault, openNamed, symbol, close, describeDefault};

} // namespace

const Loader &platformLoader() { return kWindowsLoader; }

} // namespace pexu
