// The frame of every command that talks to a device: resolve the link
// settings, bind the port library, run. A binding made here stays for the
// caller's next command until releaseBus(); a binding that a simulation's
// blocks or another caller made is never taken over.
#ifndef PEXUCMD_BUS_SESSION_H
#define PEXUCMD_BUS_SESSION_H

#include "binding_problem.h"
#include "link_settings.h"

#include <functional>
#include <string>

namespace pexucmd {

// Bind the port library for commands: nothing when bound here already;
// refused while a simulation's PEXU blocks run or another caller holds the
// binding. False and problem on failure.
bool bindBus(int port, std::string &problem);

// Release what bindBus bound; nothing otherwise.
void releaseBus();

// Resolve the settings (a refused value is a usage error), bind the port
// (failure: the device failed), run work with the settings. Returns a
// PEXU_CMD_ status; problem says why when it is not PEXU_CMD_OK.
int withBus(const LinkOverrides &given, std::string &problem,
            const std::function<int(const LinkSettings &)> &work);

// "device 1 on chip select 2 at port 0x0378"
std::string describeDevice(const LinkSettings &link, int device);

std::string hex16(int value); // "0x0378"

} // namespace pexucmd

#endif /* PEXUCMD_BUS_SESSION_H */
