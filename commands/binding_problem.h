// Why no port library can be bound now, in one line, from libpexu's binding
// report as data (PEXU_BindingReport).
#ifndef PEXUCMD_BINDING_PROBLEM_H
#define PEXUCMD_BINDING_PROBLEM_H

#include <string>

namespace pexucmd {

// "no port library can be bound: <library>, named by ...; <reason>"; empty
// when one would bind.
std::string bindingProblem();

} // namespace pexucmd

#endif /* PEXUCMD_BINDING_PROBLEM_H */
