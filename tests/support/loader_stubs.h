// Pieces of a test's own loader table that have nothing to report: one
// default candidate, no loader error text, no file path.
#ifndef PEXU_TEST_LOADER_STUBS_H
#define PEXU_TEST_LOADER_STUBS_H

#include "loader.h"

#include <cstdio>

namespace pexu_test {

inline std::size_t oneCandidate(pexu::LibraryName *out, std::size_t max) {
    if (max == 0) return 0;
    std::snprintf(out[0].text, sizeof out[0].text, "test port");
    return 1;
}

inline void noText(char *out, std::size_t size) {
    if (size) out[0] = '\0';
}

inline void noPath(void *, char *out, std::size_t size) { noText(out, size); }

} // namespace pexu_test

#endif /* PEXU_TEST_LOADER_STUBS_H */
