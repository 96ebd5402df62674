// Sessions of the core's bus calls for the replay's tests: run on the
// simulated bus with its trace as the recording, and run again on the
// replay of a recording, looked into through the simulator's functions.
#ifndef PEXU_TEST_REPLAY_SESSION_H
#define PEXU_TEST_REPLAY_SESSION_H

#include "sim_fixture.h"

#include <string>
#include <vector>

namespace pexusim_test {

// One call of the core's bus functions, or the port bound again.
struct Step {
    enum Kind { Transaction, Config, Exists, Rebind } kind;
    int device = 1, endpoint = 0, value = 0, speedfactor = 0, pausefactor = 0;
};

Step transaction(int device, int endpoint, int value, int speedfactor = 0, int pausefactor = 0);
Step config(int device, int address, int value);
Step exists(int device);
Step rebind();

// The results of the session's calls, in order.
std::vector<int> run(const std::vector<Step> &session);

std::string fileText(const std::string &path);

class Replay : public SimulatedBus {
protected:
    void TearDown() override;

    // Run session on the bus described, tracing it into the recording.
    std::vector<int> record(const char *description, const std::vector<Step> &session);
    // Bind the replay of the recording (fresh) and run session on it.
    std::vector<int> replay(const std::vector<Step> &session);

    int state(long long &access, long long &frame);
    std::string summary();

    std::string recording_;
};

} // namespace pexusim_test

#endif /* PEXU_TEST_REPLAY_SESSION_H */
