// Tests of the bus core and the simulated bus together: the simulator is
// bound through the core's real loading path (PEXU_PORT_LIBRARY), each test
// with its own bus description, and looked into through the simulator's
// own functions in the handle the core bound.
#ifndef PEXU_TEST_SIM_FIXTURE_H
#define PEXU_TEST_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include "module_state.h"
#include "pexu.h"

#include "loader.h"
#include "pexusim.h"
#include "temp_folder.h"

#include <string>

namespace pexusim_test {

constexpr int kPort = 888;

void setVariable(const char *name, const std::string &value); // empty unsets
std::string writeFile(const std::string &name, const std::string &text);

class SimulatedBus : public ::testing::Test {
protected:
    void TearDown() override;

    // Bind the simulator with this bus description; the built-in bus when
    // description is null. True when the core bound it.
    bool bindWith(const char *description);

    // A simulator function, looked up in the library the core bound.
    template <class Function>
    Function simulatorFunction(const char *name) {
        void *address = pexu::activeLoader().symbol(pexu::hLib, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Function>(address);
    }
    long long counter(int which) {
        return simulatorFunction<decltype(&pexusim_counter)>("pexusim_counter")(which);
    }
    int lastReply(int cs, int device) {
        return simulatorFunction<decltype(&pexusim_last_reply)>("pexusim_last_reply")(cs, device);
    }
    int configRegister(int cs, int device, int address) {
        return simulatorFunction<decltype(&pexusim_config_register)>("pexusim_config_register")(cs, device,
                                                                                                address);
    }

    // Path of a file in this test's own temporary folder.
    std::string testFile(const char *suffix) const { return folder_.file("bus" + std::string(suffix)); }

private:
    pexu_test::TempFolder folder_;
};

// Load the simulator on its own, without the core, for its description
// checker; released when the object goes.
class LoadedSimulator {
public:
    LoadedSimulator();
    ~LoadedSimulator();
    // Errors of checking this description text; the report in report.
    int check(const std::string &text, std::string &report);
    // A function of this simulator, by name.
    template <class Function>
    Function function(const char *name) const {
        void *address = pexu::platformLoader().symbol(handle_, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Function>(address);
    }
    // Path of a file in this simulator's own temporary folder.
    std::string file(const char *name) const { return folder_.file(name); }

private:
    void *handle_;
    pexu_test::TempFolder folder_;
};

} // namespace pexusim_test

#endif /* PEXU_TEST_SIM_FIXTURE_H */
