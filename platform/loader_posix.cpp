// POSIX dynamic loading: dlopen/dlsym/dlclose. The default port-access
// library is the project's Linux hardware backend, looked up beside libpexu
// itself first so that an installed or freshly built tree binds its own copy.
#include "loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace pexu {
namespace {

constexpr const char *kDefaultLibrary = "libpexuport.so";

// Path of kDefaultLibrary in the folder that holds this library, or false
// when that folder cannot be found or the path does not fit.
bool defaultPathBesideSelf(char *out, std::size_t size) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&defaultPathBesideSelf), &info) == 0 ||
        info.dli_fname == nullptr)
        return false;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return false;
    const std::size_t folderLength = static_cast<std::size_t>(slash - info.dli_fname) + 1;
    const int written = std::snprintf(out, size, "%.*s%s", static_cast<int>(folderLength),
                                      info.dli_fname, kDefaultLibrary);
    return written > 0 && static_cast<std::size_t>(written) < size;
}

void *openNamed(const char *name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void *openDefault() {
    char besideSelf[4096];
    if (defaultPathBesideSelf(besideSelf, sizeof besideSelf)) {
        if (void *handle = openNamed(besideSelf))
            return handle;
    }
    return openNamed(kDefaultLibrary);
}

void *symbol(void *handle, const char *name) { return dlsym(handle, name); }

void close(void *handle) { dlclose(handle); }

void describeDefault(char *out, std::size_t size) {
    char besideSelf[4096];
    if (defaultPathBesideSelf(besideSelf, sizeof besideSelf))
        std::snprintf(out, size, "%s, then %s on the library search path", besideSelf,
                      kDefaultLibrary);
    else
        std::snprintf(out, size, "%s on the library search path", kDefaultLibrary);
}

constexpr Loader kPosixLoader = {openDefault, openNamed, symbol, close, describeDefault};

} // namespace

const Loader &platformLoader() { return kPosixLoader; }

} // namespace pexu
