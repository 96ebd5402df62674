/*
 * Hints to the compiler, where a compiler understands them: the GCC family
 * (GCC, Clang, MinGW) does, others get plain code.
 */
#ifndef PEXU_COMPILER_H
#define PEXU_COMPILER_H

/* MinGW's stdio names the printf flavour its functions follow (the C
 * library's or its own, which knows %zu); everywhere else it is printf. */
#include <cstdio>
#if defined(__MINGW_PRINTF_FORMAT)
#  define PEXU_PRINTF_FLAVOUR __MINGW_PRINTF_FORMAT
#else
#  define PEXU_PRINTF_FLAVOUR printf
#endif

#if defined(__GNUC__)
/* Inlined even where the optimiser would not: code on the per-access path. */
#  define PEXU_ALWAYS_INLINE inline __attribute__((always_inline))
/* Rarely run: kept out of line and away from the hot code. */
#  define PEXU_COLD __attribute__((noinline, cold))
/* Kept out of line: its calls would make the caller save registers. */
#  define PEXU_NOINLINE __attribute__((noinline))
/* A function entered on every port access starts a cache line: where its
 * short usual path falls across a line boundary, every call fetches one
 * line more (measured as 10 % of a port access, shifting with the link's
 * layout between build types). */
#  define PEXU_LINE_ALIGNED __attribute__((aligned(64)))
/* The usual outcome of a test on the per-access path, laid out straight. */
#  define PEXU_LIKELY(condition) __builtin_expect(!!(condition), 1)
/* Checks the arguments of a printf-like function against its format. */
#  define PEXU_PRINTF_FORMAT(formatIndex, firstArgument)                                                     \
    __attribute__((format(PEXU_PRINTF_FLAVOUR, formatIndex, firstArgument)))
#else
#  define PEXU_ALWAYS_INLINE inline
#  define PEXU_COLD
#  define PEXU_NOINLINE
#  define PEXU_LIKELY(condition) (condition)
#  define PEXU_LINE_ALIGNED
#  define PEXU_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

#endif /* PEXU_COMPILER_H */
