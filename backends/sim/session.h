// What the simulator keeps of a trace or a replay while it is not loaded.
// The core unloads it at every PEXU_Close, and a diagram binds the port
// again for its ending pass: a trace and a replay go on across those
// bindings within one process. Each is kept in an environment variable of
// the process, tagged with the process id, so a child process or a later
// run starts afresh.
#ifndef PEXUSIM_SESSION_H
#define PEXUSIM_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

namespace pexusim {

// Where a replay keeps where it stands.
constexpr const char *kReplaySessionVariable = "PEXU_SIM_REPLAY_SESSION";

struct SessionState {
    std::string path;                   // the trace or recording it belongs to
    std::vector<std::uint64_t> numbers; // positions, counts, line states
    std::string text;                   // free text, may hold line ends
};

// The state this process saved under variable for path, or false when there
// is none (another process's, another file's, or none at all).
bool restoreSession(const char *variable, const std::string &path, std::size_t count, SessionState &state);

void saveSession(const char *variable, const SessionState &state);

// Drop what variable holds: the next trace or replay starts afresh.
void forgetSession(const char *variable);

} // namespace pexusim

#endif /* PEXUSIM_SESSION_H */
