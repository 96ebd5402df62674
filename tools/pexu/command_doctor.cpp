// pexu doctor: which port-access library would be bound, and every reason
// it might not work, each with its fix.
#include "bus_session.h"
#include "commands.h"
#include "console.h"
#include "platform.h"

#define PEXU_NO_SCICOS
#include "pexu.h"
#include "port_abi.h"

#include <cstdio>
#include <cstdlib>

namespace pexucli {
namespace {

// Exported by the Linux hardware backend: a readable diagnosis of the
// port's reachability; 0 when a port can be reached, 1 on a problem.
using DiagnoseFn = int (*)(char *text, int size);
constexpr const char *kDiagnoseSymbol = "pexuport_diagnose";
constexpr int kDiagnosisSize = 8192;

struct Problem {
    std::string problem, fix;
};

struct Findings {
    std::string requested;  // what is asked for, as the user sees it
    bool fromEnvironment = false;
    bool loaded = false;
    std::string loadedFrom;
    std::vector<std::string> loadErrors;
    bool hasRead = false, hasWrite = false, hasDriverOpen = false;
    int driverOpen = -1;    // -1: no IsInpOutDriverOpen
    int diagnosisStatus = -1; // -1: no pexuport_diagnose
    std::string diagnosis;
    bool boundByLibpexu = false;
    std::vector<Problem> problems;
};

// Load the library the way PEXU_Init chooses it, keeping the first that
// loads and the reasons of those that did not.
OpenedLibrary loadChosen(Findings &f) {
    const char *named = std::getenv(PEXU_PORT_LIBRARY_VARIABLE);
    f.fromEnvironment = named != nullptr && *named != '\0';
    const std::vector<std::string> candidates =
        f.fromEnvironment ? std::vector<std::string>{named} : defaultPortLibraryCandidates();
    f.requested = f.fromEnvironment ? std::string(named) : describeDefaultPortLibrary();
    for (const std::string &candidate : candidates) {
        OpenedLibrary opened = openLibrary(candidate);
        if (opened.handle != nullptr) {
            f.loaded = true;
            f.loadedFrom = opened.path.empty() ? candidate : opened.path;
            return opened;
        }
        f.loadErrors.push_back(opened.error);
    }
    return {};
}

void inspect(void *library, Findings &f) {
    f.hasRead = librarySymbol(library, PEXU_PORT_READ_SYMBOL) != nullptr;
    f.hasWrite = librarySymbol(library, PEXU_PORT_WRITE_SYMBOL) != nullptr;
    const auto driverOpen =
        reinterpret_cast<DriverOpenFn>(librarySymbol(library, PEXU_PORT_DRIVER_OPEN_SYMBOL));
    f.hasDriverOpen = driverOpen != nullptr;
    if (driverOpen != nullptr) f.driverOpen = driverOpen() != 0 ? 1 : 0;
    if (const auto diagnose = reinterpret_cast<DiagnoseFn>(librarySymbol(library, kDiagnoseSymbol))) {
        std::string text(kDiagnosisSize, '\0');
        f.diagnosisStatus = diagnose(&text[0], kDiagnosisSize);
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        f.diagnosis = text;
    }
}

void listProblems(Findings &f) {
    if (!f.loaded) {
        std::string why;
        for (const std::string &error : f.loadErrors) why += (why.empty() ? "" : "; ") + error;
        f.problems.push_back(
            {"the port-access library " + f.requested + " does not load: " + why,
             f.fromEnvironment
                 ? "point " + std::string(PEXU_PORT_LIBRARY_VARIABLE) +
                       " at an existing port-access library (a path, or a name on the library "
                       "search path), or unset it to use the default"
                 : fixForMissingDefaultPortLibrary()});
        return;
    }
    for (const auto &[present, name] : {std::pair<bool, const char *>{f.hasRead, PEXU_PORT_READ_SYMBOL},
                                        {f.hasWrite, PEXU_PORT_WRITE_SYMBOL}})
        if (!present)
            f.problems.push_back({f.loadedFrom + " does not export " + name,
                                  "use a port-access library that exports Inp32 and Out32 "
                                  "(set " + std::string(PEXU_PORT_LIBRARY_VARIABLE) + " to one)"});
    if (f.driverOpen == 0)
        f.problems.push_back({"IsInpOutDriverOpen of " + f.loadedFrom + " reports the driver closed",
                              fixForClosedDriver()});
    if (f.diagnosisStatus > 0)
        f.problems.push_back({"the hardware backend reports that no port can be reached",
                              "follow the hardware backend's diagnosis above"});
    if (f.problems.empty() && !f.boundByLibpexu)
        f.problems.push_back({"libpexu did not bind the library although every check above passed",
                              "set " + std::string(PEXU_PORT_LIBRARY_VARIABLE) + " to " +
                                  f.loadedFrom + " and run doctor again"});
}

const char *yesNo(bool value) { return value ? "yes" : "no"; }

void printText(const Findings &f) {
    std::printf("port-access library: %s (%s)\n", f.requested.c_str(),
                f.fromEnvironment ? "from " PEXU_PORT_LIBRARY_VARIABLE : "platform default");
    if (f.loaded)
        std::printf("loads:               yes, %s\n", f.loadedFrom.c_str());
    else
        std::printf("loads:               no\n");
    if (f.loaded) {
        std::printf("functions:           Inp32 %s, Out32 %s, IsInpOutDriverOpen %s\n",
                    yesNo(f.hasRead), yesNo(f.hasWrite),
                    f.hasDriverOpen ? "yes" : "no (optional)");
        if (f.hasDriverOpen)
            std::printf("driver open:         %s\n", yesNo(f.driverOpen == 1));
        if (f.diagnosisStatus >= 0) {
            std::printf("hardware backend diagnosis:\n");
            std::string indented = "  " + f.diagnosis;
            for (std::size_t at = indented.find('\n'); at != std::string::npos;
                 at = indented.find('\n', at + 3))
                indented.replace(at, 1, "\n  ");
            std::printf("%s\n", indented.c_str());
        }
        std::printf("libpexu binds it:    %s\n", yesNo(f.boundByLibpexu));
    }
    if (f.problems.empty()) {
        std::printf("no problem found\n");
        return;
    }
    for (const Problem &p : f.problems)
        std::printf("problem: %s\n  fix: %s\n", p.problem.c_str(), p.fix.c_str());
}

void printJsonFindings(const Findings &f) {
    std::vector<std::string> problems;
    for (const Problem &p : f.problems)
        problems.push_back(JsonObject().add("problem", p.problem).add("fix", p.fix).text());
    JsonObject functions;
    functions.add(PEXU_PORT_READ_SYMBOL, f.hasRead)
        .add(PEXU_PORT_WRITE_SYMBOL, f.hasWrite)
        .add(PEXU_PORT_DRIVER_OPEN_SYMBOL, f.hasDriverOpen);
    JsonObject result;
    result.add("ok", f.problems.empty())
        .add("library", f.requested)
        .add("source", f.fromEnvironment ? "environment" : "default")
        .add("loaded", f.loaded);
    if (f.loaded) result.add("path", f.loadedFrom).addRaw("functions", functions.text());
    if (f.driverOpen >= 0) result.add("driver_open", f.driverOpen == 1);
    if (f.diagnosisStatus >= 0)
        result.addRaw("diagnosis", JsonObject().add("status", f.diagnosisStatus).add("text", f.diagnosis).text());
    result.add("bound", f.boundByLibpexu).addRaw("problems", jsonArray(problems));
    printJson(result);
}

int doctor(const Context &context) {
    std::string settingsProblem;
    const std::optional<LinkSettings> link = resolveLinkSettings(context.given, settingsProblem);
    if (!link) return report(kUsageError, settingsProblem);

    Findings f;
    const OpenedLibrary library = loadChosen(f);
    if (library.handle != nullptr) {
        inspect(library.handle, f);
        // The real binding, to confirm that libpexu agrees with doctor's own
        // look-up; a binding made by an earlier command of a chain stays.
        const bool wasBound = PEXU_IsOpen() == 1;
        f.boundByLibpexu = PEXU_Init(link->port) == 1;
        if (!wasBound) PEXU_Close();
        closeLibrary(library.handle);
    }
    listProblems(f);
    if (context.json)
        printJsonFindings(f);
    else
        printText(f);
    return f.problems.empty() ? kSuccess : kDeviceFailed;
}

} // namespace

Command addDoctorCommand(CLI::App &program, Context &context) {
    CLI::App *app = program.add_subcommand(
        "doctor", "Check the port-access library: which one, whether it loads, its functions, "
                  "its driver, and the hardware backend's diagnosis");
    addCommonOptions(*app, context, kPortOption);
    return {app, [](const Context &given) { return doctor(given); }};
}

} // namespace pexucli
