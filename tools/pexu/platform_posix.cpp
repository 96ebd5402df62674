// POSIX side of the tool: dlopen for inspecting a port-access library,
// isatty, rename.
#include "platform.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pexucli {
namespace {

constexpr const char *kDefaultPortLibrary = "libpexuport.so";

// The folder of the libpexu this program is linked with, with its slash;
// empty when the system does not say.
std::string libpexuFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&PEXU_Init), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return {};
    return std::string(info.dli_fname, static_cast<std::size_t>(slash - info.dli_fname) + 1);
}

std::string loadedPath(void *handle) {
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    return map->l_name;
}

} // namespace

std::vector<std::string> defaultPortLibraryCandidates() {
    std::vector<std::string> candidates;
    const std::string folder = libpexuFolder();
    if (!folder.empty())
        candidates.push_back(folder + kDefaultPortLibrary);
    candidates.push_back(kDefaultPortLibrary);
    return candidates;
}

std::string describeDefaultPortLibrary() {
    const std::string folder = libpexuFolder();
    if (folder.empty())
        return std::string(kDefaultPortLibrary) + " on the library search path";
    return folder + kDefaultPortLibrary + ", then " + kDefaultPortLibrary +
           " on the library search path";
}

std::string fixForMissingDefaultPortLibrary() {
    return "build the hardware backend (it lands as libpexuport.so beside libpexu.so), or set "
           "PEXU_PORT_LIBRARY to the path of a port-access library such as the simulated bus "
           "libpexusim.so";
}

std::string fixForClosedDriver() {
    return "make the parallel port reachable: load the ppdev module and give your user access "
           "to /dev/parport0 (group lp)";
}

OpenedLibrary openLibrary(const std::string &nameOrPath) {
    OpenedLibrary opened;
    dlerror();
    opened.handle = dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
        const char *why = dlerror();
        opened.error = why != nullptr ? why : "the library did not load";
        return opened;
    }
    opened.path = loadedPath(opened.handle);
    return opened;
}

void *librarySymbol(void *handle, const char *name) { return dlsym(handle, name); }

void closeLibrary(void *handle) { dlclose(handle); }

bool isTerminal(std::FILE *stream) { return isatty(fileno(stream)) == 1; }

bool replaceFile(const std::string &from, const std::string &to, std::string &error) {
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

std::string temporarySibling(const std::string &path) {
    return path + ".tmp." + std::to_string(static_cast<long>(getpid()));
}

} // namespace pexucli
