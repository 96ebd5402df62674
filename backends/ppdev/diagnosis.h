// A diagnosis a person can act on: the ports the kernel has, their base
// addresses, and for each thing in the way its reason and its fix.
#ifndef PEXUPORT_DIAGNOSIS_H
#define PEXUPORT_DIAGNOSIS_H

#include "kernel.h"

#include <string>

namespace pexuport {

struct Diagnosis {
    std::string text;       // several lines, each ending in a line feed
    bool reachable = false; // some port can be reached
};

Diagnosis diagnose(const Kernel &kernel);

} // namespace pexuport

#endif // PEXUPORT_DIAGNOSIS_H
