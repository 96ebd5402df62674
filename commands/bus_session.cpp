#include "bus_session.h"

#include "pexu_commands.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <cstdio>

namespace pexucmd {
namespace {

bool boundHere = false;

} // namespace

bool bindBus(int port, std::string &problem) {
    if (boundHere && PEXU_IsOpen()) return true;
    boundHere = false;
    if (const int running = PEXU_RunningBlocks(); running > 0) {
        problem = "refused while a simulation runs (" + std::to_string(running) +
                  " PEXU blocks started and not ended use the port); try again once it has ended";
        return false;
    }
    if (PEXU_IsOpen()) {
        problem = "refused: the port library is bound by another caller in this process; "
                  "try again once it is released";
        return false;
    }
    if (PEXU_Init(port) != 1) {
        problem = bindingProblem();
        if (problem.empty()) problem = "the port library could not be bound";
        return false;
    }
    boundHere = true;
    return true;
}

void releaseBus() {
    if (boundHere) PEXU_Close();
    boundHere = false;
}

int withBus(const LinkOverrides &given, std::string &problem,
            const std::function<int(const LinkSettings &)> &work) {
    const std::optional<LinkSettings> link = resolveLinkSettings(given, problem);
    if (!link) return PEXU_CMD_USAGE;
    if (!bindBus(link->port, problem)) return PEXU_CMD_FAILED;
    return work(*link);
}

std::string describeDevice(const LinkSettings &link, int device) {
    return "device " + std::to_string(device) + " on chip select " + std::to_string(link.cs) + " at port " +
           hex16(link.port);
}

std::string hex16(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

} // namespace pexucmd
