// Loader tables of the tests' own for the binding report: each scenario
// lists the candidates a binding tries and what each one does when loaded
// (fails to load, lacks a port function, has a driver check that answers
// open or closed, brings a diagnosis of its own), so every state of a
// candidate reaches the report without a real library.
#ifndef PEXU_TEST_BINDING_SCENARIOS_H
#define PEXU_TEST_BINDING_SCENARIOS_H

#include "loader.h"

#include <string>
#include <vector>

namespace pexu_test {

struct FakeLibrary {
    std::string name;
    bool loads = true;
    std::string error; // the loader's reason when it does not load
    std::string path;  // where it loads from; empty: the loader cannot tell
    bool read = true, write = true;
    int driver = -1;       // -1: no driver check; 0: closed; 1: open
    const char *diagnosis; // null: none; else its text
    int diagnosisProblem;  // what the diagnosis returns
};

struct BindingScenario {
    const char *what;
    bool named; // PEXU_PORT_LIBRARY names the first library; else the defaults
    std::vector<FakeLibrary> libraries;
    // What the report must say: its first ten facts (PEXU_BINDING_OUTCOME
    // to PEXU_BINDING_BOUND_NOW), and the commands' one-line problem.
    std::vector<int> facts;
    const char *problem;
};

// The loader table that serves the scenario; it stays in use (with
// pexu::replaceLoader) until the object goes. Sets or unsets
// PEXU_PORT_LIBRARY to match.
class ScenarioLoader {
public:
    explicit ScenarioLoader(const BindingScenario &scenario);
    ~ScenarioLoader();
    ScenarioLoader(const ScenarioLoader &) = delete;
    ScenarioLoader &operator=(const ScenarioLoader &) = delete;
    int loaded() const; // libraries loaded and not closed
};

// Every state a candidate can be in, alone and after others.
const std::vector<BindingScenario> &bindingScenarios();

// A report's lines, without their line ends (a last line without one too).
std::vector<std::string> linesOf(const std::string &text);

} // namespace pexu_test

#endif /* PEXU_TEST_BINDING_SCENARIOS_H */
