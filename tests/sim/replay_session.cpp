#include "replay_session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace pexusim_test {

Step transaction(int device, int endpoint, int value, int speedfactor, int pausefactor) {
    return {Step::Transaction, device, endpoint, value, speedfactor, pausefactor};
}
Step config(int device, int address, int value) { return {Step::Config, device, address, value, 0, 0}; }
Step exists(int device) { return {Step::Exists, device, 0, 0, 0, 0}; }
Step rebind() { return {Step::Rebind, 0, 0, 0, 0, 0}; }

std::vector<int> run(const std::vector<Step> &session) {
    std::vector<int> results;
    for (const Step &s : session) {
        switch (s.kind) {
        case Step::Transaction:
            results.push_back(
                PEXU_Transaction(kPort, 1, s.device, s.endpoint, s.value, s.speedfactor, s.pausefactor));
            break;
        case Step::Config:
            results.push_back(PEXU_ConfigTransaction(kPort, 1, s.device, s.endpoint, s.value, s.speedfactor,
                                                     s.pausefactor));
            break;
        case Step::Exists: results.push_back(PEXU_DeviceExists(kPort, 1, s.device)); break;
        case Step::Rebind:
            PEXU_Close();
            results.push_back(PEXU_Init(kPort));
            break;
        }
    }
    return results;
}

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Replay::TearDown() {
    SimulatedBus::TearDown();
    for (const char *name : {PEXUSIM_REPLAY_VARIABLE, "PEXU_SIM_TRACE_SESSION", "PEXU_SIM_REPLAY_SESSION"})
        setVariable(name, "");
}

std::vector<int> Replay::record(const char *description, const std::vector<Step> &session) {
    // A replay still bound holds its recording open (which Windows does
    // not remove).
    PEXU_Close();
    recording_ = testFile(".vcd");
    std::remove(recording_.c_str());
    setVariable(PEXUSIM_REPLAY_VARIABLE, "");
    setVariable(PEXUSIM_TRACE_VARIABLE, recording_);
    EXPECT_TRUE(bindWith(description));
    const std::vector<int> results = run(session);
    PEXU_Close();
    setVariable(PEXUSIM_TRACE_VARIABLE, "");
    return results;
}

std::vector<int> Replay::replay(const std::vector<Step> &session) {
    PEXU_Close(); // saves the replay before, which this one must not follow
    setVariable("PEXU_SIM_REPLAY_SESSION", "");
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
    EXPECT_TRUE(bindWith(nullptr));
    return run(session);
}

int Replay::state(long long &access, long long &frame) {
    if (!PEXU_IsOpen()) return -3; // the replay was refused
    return simulatorFunction<decltype(&pexusim_replay_state)>("pexusim_replay_state")(&access, &frame);
}

std::string Replay::summary() {
    if (!PEXU_IsOpen()) return "(the replay was refused)";
    char line[1024];
    simulatorFunction<decltype(&pexusim_summary)>("pexusim_summary")(line, sizeof line);
    return line;
}

} // namespace pexusim_test
