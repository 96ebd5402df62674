/*
 * The edge between the project's C++ and its C callers. No C++ exception may
 * cross an exported C function: it would unwind into the host (Scilab
 * aborts), and across a DLL border on 32-bit Windows the runtime aborts at
 * once. Each export that can meet one (an allocation, a port library that
 * throws) runs its work through guarded() and answers a failure as it
 * answers any other failure.
 */
#ifndef PEXU_C_BOUNDARY_H
#define PEXU_C_BOUNDARY_H

namespace pexu {

// work(), or failure when it throws.
template <class Result, class Work>
Result guarded(Result failure, Work work) noexcept {
    try {
        return work();
    } catch (...) {
        return failure;
    }
}

// work(), or nothing more when it throws.
template <class Work>
void guarded(Work work) noexcept {
    try {
        work();
    } catch (...) {
    }
}

} // namespace pexu

#endif /* PEXU_C_BOUNDARY_H */
