#include "binding_scenarios.h"

#include "port_abi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexu_test {
namespace {

const BindingScenario *active = nullptr;
const FakeLibrary *lastAsked = nullptr; // the library whose symbol was looked up last
std::string lastError;
int openHandles = 0;

const FakeLibrary *find(const char *name) {
    for (const FakeLibrary &library : active->libraries)
        if (library.name == name) return &library;
    return nullptr;
}

std::size_t candidates(pexu::LibraryName *out, std::size_t max) {
    std::size_t count = 0;
    for (const FakeLibrary &library : active->libraries)
        if (count < max) std::snprintf(out[count++].text, sizeof out[0].text, "%s", library.name.c_str());
    return count;
}

void *openNamed(const char *name) {
    const FakeLibrary *library = find(name);
    if (library == nullptr || !library->loads) {
        lastError = library != nullptr ? library->error : std::string(name) + ": no such file";
        return nullptr;
    }
    ++openHandles;
    return const_cast<FakeLibrary *>(library);
}

void error(char *out, std::size_t size) { std::snprintf(out, size, "%s", lastError.c_str()); }

void pathOf(void *handle, char *out, std::size_t size) {
    std::snprintf(out, size, "%s", static_cast<const FakeLibrary *>(handle)->path.c_str());
}

short PEXU_PORTCALL read(short) { return 0; }
void PEXU_PORTCALL write(short, short) {}
int PEXU_PORTCALL driverOpen() { return lastAsked->driver; }
int diagnose(char *text, int size) {
    std::snprintf(text, static_cast<std::size_t>(size), "%s", lastAsked->diagnosis);
    return lastAsked->diagnosisProblem;
}

void *symbol(void *handle, const char *name) {
    lastAsked = static_cast<const FakeLibrary *>(handle);
    if (std::strcmp(name, PEXU_PORT_READ_SYMBOL) == 0 && lastAsked->read)
        return reinterpret_cast<void *>(read);
    if (std::strcmp(name, PEXU_PORT_WRITE_SYMBOL) == 0 && lastAsked->write)
        return reinterpret_cast<void *>(write);
    if (std::strcmp(name, PEXU_PORT_DRIVER_OPEN_SYMBOL) == 0 && lastAsked->driver >= 0)
        return reinterpret_cast<void *>(driverOpen);
    if (std::strcmp(name, PEXU_PORT_DIAGNOSE_SYMBOL) == 0 && lastAsked->diagnosis != nullptr)
        return reinterpret_cast<void *>(diagnose);
    return nullptr;
}

void close(void *) { --openHandles; }

// An empty value means unset to the binding.
void nameLibrary(const char *name) {
#if defined(_WIN32)
    _putenv_s(PEXU_PORT_LIBRARY_VARIABLE, name);
#else
    setenv(PEXU_PORT_LIBRARY_VARIABLE, name, 1);
#endif
}

const pexu::Loader kScenarioLoader = {candidates, openNamed, error, pathOf, symbol, close};

} // namespace

ScenarioLoader::ScenarioLoader(const BindingScenario &scenario) {
    active = &scenario;
    openHandles = 0;
    nameLibrary(scenario.named ? scenario.libraries.front().name.c_str() : "");
    pexu::replaceLoader(&kScenarioLoader);
}

ScenarioLoader::~ScenarioLoader() {
    pexu::replaceLoader(nullptr);
    nameLibrary("");
    active = nullptr;
}

int ScenarioLoader::loaded() const { return openHandles; }

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

const std::vector<BindingScenario> &bindingScenarios() {
    static const std::vector<BindingScenario> scenarios = {
        {"none of the defaults loads",
         false,
         {{"libpexuport.so", false, "libpexuport.so: cannot open shared object file", "", true, true, -1,
           nullptr, 0},
          {"/usr/lib/libpexuport.so", false, "not found", "", true, true, -1, nullptr, 0}},
         {2, 0, 2, 0, 0, 0, 0, -1, 0, 0},
         "no port library can be bound: the platform default (PEXU_PORT_LIBRARY unset); libpexuport.so: does "
         "not load: libpexuport.so: cannot open shared object file; /usr/lib/libpexuport.so: does not load: "
         "not found"},
        {"no default at all",
         false,
         {},
         {2, 0, 0, 0, 0, 0, 0, -1, 0, 0},
         "no port library can be bound: the platform default (PEXU_PORT_LIBRARY unset); no binding: no "
         "candidate loads"},
        {"the named library does not load",
         true,
         {{"/opt/port.so", false, "/opt/port.so: wrong ELF class\x01", "", true, true, -1, nullptr, 0}},
         {2, 1, 1, 0, 0, 0, 0, -1, 0, 0},
         "no port library can be bound: /opt/port.so, named by PEXU_PORT_LIBRARY; /opt/port.so: does not "
         "load: /opt/port.so: wrong ELF class\\x01"},
        {"complete, no driver check",
         true,
         {{"port.so", true, "", "/lib/port.so", true, true, -1, nullptr, 0}},
         {0, 1, 1, 1, 1, 1, 0, -1, 0, 0},
         ""},
        {"complete, the driver open",
         true,
         {{"port.so", true, "", "", true, true, 1, nullptr, 0}},
         {0, 1, 1, 1, 1, 1, 1, -1, 0, 0},
         ""},
        {"Out32 missing",
         true,
         {{"port.so", true, "", "/lib/port.so", true, false, -1, nullptr, 0}},
         {1, 1, 1, 1, 1, 0, 0, -1, 0, 0},
         "no port library can be bound: port.so, named by PEXU_PORT_LIBRARY; port.so: loads from "
         "/lib/port.so; Inp32 found, Out32 missing, IsInpOutDriverOpen not exported (optional)"},
        {"both missing",
         true,
         {{"port.so", true, "", "/lib/port.so", false, false, 1, nullptr, 0}},
         {1, 1, 1, 1, 0, 0, 1, -1, 0, 0},
         "no port library can be bound: port.so, named by PEXU_PORT_LIBRARY; port.so: loads from "
         "/lib/port.so; Inp32 missing, Out32 missing, IsInpOutDriverOpen reports the driver open"},
        {"the driver closed",
         true,
         {{"port.so", true, "", "/lib/port.so", true, true, 0, nullptr, 0}},
         {1, 1, 1, 1, 1, 1, 2, -1, 0, 0},
         "no port library can be bound: port.so, named by PEXU_PORT_LIBRARY; port.so: loads from "
         "/lib/port.so; Inp32 found, Out32 found, IsInpOutDriverOpen reports the driver closed"},
        {"the driver closed, its diagnosis names the problem",
         true,
         {{"port.so", true, "", "/lib/port.so", true, true, 0,
           "port 0x378: the device is busy.\nproblem: /dev/parport0 is held by lp\n  fix: unload lp.\n", 1}},
         {1, 1, 1, 1, 1, 1, 2, 1, 3, 0},
         "no port library can be bound: port.so, named by PEXU_PORT_LIBRARY; port.so: loads from "
         "/lib/port.so; Inp32 found, Out32 found, IsInpOutDriverOpen reports the driver closed; problem: "
         "/dev/parport0 is held by lp"},
        {"the driver closed, a diagnosis without a problem line",
         true,
         {{"port.so", true, "", "/lib/port.so", true, true, 0, "  first line.  \n\nsecond\x7f line\n", 0}},
         {1, 1, 1, 1, 1, 1, 2, 0, 3, 0},
         "no port library can be bound: port.so, named by PEXU_PORT_LIBRARY; port.so: loads from "
         "/lib/port.so; Inp32 found, Out32 found, IsInpOutDriverOpen reports the driver closed; first line"},
        {"binds, with a diagnosis of no problem",
         true,
         {{"sim.so", true, "", "/lib/sim.so", true, true, -1, "bus description accepted: 1 devices", 0}},
         {0, 1, 1, 1, 1, 1, 0, 0, 1, 0},
         ""},
        {"binds although its diagnosis reports a problem",
         true,
         {{"sim.so", true, "", "/lib/sim.so", true, true, 1, "problem: none really", 1}},
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 0},
         ""},
        {"the second default loads and binds",
         false,
         {{"libpexuport.so", false, "libpexuport.so: cannot open shared object file", "", true, true, -1,
           nullptr, 0},
          {"/usr/lib/libpexuport.so", true, "", "", true, true, -1, nullptr, 0}},
         {0, 0, 2, 1, 1, 1, 0, -1, 0, 0},
         ""},
        {"the second default loads without Inp32",
         false,
         {{"libpexuport.so", false, "missing", "", true, true, -1, nullptr, 0},
          {"/usr/lib/libpexuport.so", true, "", "/usr/lib/libpexuport.so", false, true, -1, nullptr, 0},
          {"never tried", true, "", "", true, true, -1, nullptr, 0}},
         {1, 0, 2, 1, 0, 1, 0, -1, 0, 0},
         "no port library can be bound: the platform default (PEXU_PORT_LIBRARY unset); "
         "/usr/lib/libpexuport.so: loads from /usr/lib/libpexuport.so; Inp32 missing, Out32 found, "
         "IsInpOutDriverOpen not exported (optional)"},
    };
    return scenarios;
}

} // namespace pexu_test
