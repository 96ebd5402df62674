/*
 * Dynamic loading, the one platform seam of the bus layer. Each platform
 * fills one table (loader_posix.cpp, loader_windows.cpp); the bus code calls
 * only through it, and tests replace it with a table of their own.
 */
#ifndef PEXU_LOADER_H
#define PEXU_LOADER_H

#include <cstddef>

namespace pexu {

struct Loader {
    /* Load the platform's default port-access library; null on failure. */
    void *(*openDefault)();
    /* Load a library by file name or path; null on failure. */
    void *(*openNamed)(const char *name);
    /* Address of an exported symbol, or null. */
    void *(*symbol)(void *handle, const char *name);
    /* Release a handle obtained from openDefault or openNamed. */
    void (*close)(void *handle);
    /* Describe where openDefault looks, for diagnostics: writes a
     * NUL-terminated text of at most size - 1 bytes into out. */
    void (*describeDefault)(char *out, std::size_t size);
};

/* The table of the platform this library was built for. */
const Loader &platformLoader();

/* The table the bus layer uses: the platform's unless replaced. */
const Loader &activeLoader();

/* Replace the table the bus layer uses (tests); null restores the
 * platform's. */
void replaceLoader(const Loader *loader);

} // namespace pexu

#endif /* PEXU_LOADER_H */
