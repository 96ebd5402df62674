// Stands in for one of the modules a Windows Scilab has loaded when it runs
// a block; the build names each variant exactly like the module it plays.
// Every variant counts what the blocks take from it and give back, so a
// test sees which module they allocated from and every record released.
//   STANDIN_ALLOCATOR          scicos_malloc and scicos_free (scicos.dll,
//                              scicos-cli.dll, LibScilab.dll of the oldest hosts)
//   STANDIN_MALLOC_ONLY        scicos_malloc alone: a module not to take
//   (neither)                  the allocator absent (LibScilab.dll of 5.3)
//   STANDIN_MODE=n             getScilabMode returning n (ast.dll)
//   STANDIN_CONSOLE_PRINT      sciprint (output_stream.dll): writes what the
//                              console window would show, marked as such, on
//                              standard output, in order with the blocks' lines
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {
int allocations = 0;
int releases = 0;
} // namespace

#if defined(STANDIN_ALLOCATOR) || defined(STANDIN_MALLOC_ONLY)
STANDIN_EXPORT void *scicos_malloc(std::size_t size) {
    void *p = std::malloc(size);
    if (p != nullptr) ++allocations;
    return p;
}
#endif

#if defined(STANDIN_ALLOCATOR)
STANDIN_EXPORT void scicos_free(void *p) {
    if (p != nullptr) ++releases;
    std::free(p);
}
#endif

#if defined(STANDIN_MODE)
STANDIN_EXPORT int getScilabMode(void) { return STANDIN_MODE; }
#endif

#if defined(STANDIN_CONSOLE_PRINT)
STANDIN_EXPORT void sciprint(const char *format, ...) {
    std::fputs("console window: ", stdout);
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
#endif

// Not part of the host's interface: what the host program reads.
STANDIN_EXPORT int standin_allocations(void) { return allocations; }
STANDIN_EXPORT int standin_releases(void) { return releases; }
