// POSIX dynamic loading: dlopen/dlsym/dlclose. The default port-access
// library is the project's Linux hardware backend, looked up beside libpexu
// itself first so that an installed or freshly built tree binds its own copy.
#include "loader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

namespace pexu {
namespace {

constexpr const char *kDefaultLibrary = "libpexuport.so";

void copyText(const char *text, char *out, std::size_t size) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// Path of kDefaultLibrary in the folder that holds this library, or false
// when that folder cannot be found or the path does not fit.
bool defaultPathBesideSelf(char *out, std::size_t size) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&defaultPathBesideSelf), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) return false;
    const std::size_t folderLength = static_cast<std::size_t>(slash - info.dli_fname) + 1;
    const int written =
        std::snprintf(out, size, "%.*s%s", static_cast<int>(folderLength), info.dli_fname, kDefaultLibrary);
    return written > 0 && static_cast<std::size_t>(written) < size;
}

std::size_t defaultCandidates(LibraryName *out, std::size_t max) {
    std::size_t count = 0;
    if (count < max && defaultPathBesideSelf(out[count].text, sizeof out[count].text)) ++count;
    if (count < max) copyText(kDefaultLibrary, out[count++].text, sizeof out[0].text);
    return count;
}

// dlerror() is per thread and cleared by reading it: keep the last open's.
thread_local char lastOpenError[512];

void *openNamed(const char *name) {
    dlerror();
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    copyText(handle == nullptr ? dlerror() : "", lastOpenError, sizeof lastOpenError);
    return handle;
}

void lastError(char *out, std::size_t size) { copyText(lastOpenError, out, size); }

void pathOf(void *handle, char *out, std::size_t size) {
    link_map *map = nullptr;
    const bool known = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr;
    copyText(known ? map->l_name : "", out, size);
}

void *symbol(void *handle, const char *name) { return dlsym(handle, name); }

void close(void *handle) { dlclose(handle); }

constexpr Loader kPosixLoader = {defaultCandidates, openNamed, lastError, pathOf, symbol, close};

} // namespace

const Loader &platformLoader() { return kPosixLoader; }

} // namespace pexu
