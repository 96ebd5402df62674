// pexu doctor: the binding libpexu would make, as libpexu itself describes
// it (PEXU_DescribeBinding), then each problem in it with its fix, and the
// simulated bus for a machine without a port.
#include "commands.h"
#include "console.h"
#include "platform.h"

#define PEXU_NO_SCICOS
#include "pexu.h"
#include "port_abi.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef PEXU_SIMULATOR_FILE
#  define PEXU_SIMULATOR_FILE "libpexusim"
#endif

namespace pexucli {
namespace {

// A report is a few hundred bytes; a port library's own diagnosis adds a
// few lines more. When it takes more, the facts say how much.
constexpr int kReportGuess = 4096;

enum class Driver { NotExported, Open, Closed };

// What doctor reasons about, from libpexu's binding report as data, and the
// report's text for people, both of one description.
struct Binding {
    std::string text;
    bool binds = false;
    bool named = false; // by PEXU_PORT_LIBRARY
    std::string firstCandidate;
    std::vector<std::string> loadErrors; // of each that did not load, naming it
    bool loaded = false;
    std::string loadedName, loadedFrom;
    bool read = false, write = false;
    Driver driver = Driver::NotExported;
    bool hasDiagnosis = false, diagnosisProblem = false;
    std::vector<std::string> diagnosis;
};

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Entries: the library, two per candidate (its name, then the loader's
// reason or the file it loads from), what the one that loads offers, its
// diagnosis, the result (pexu.h).
void readEntries(Binding &b, const int *facts, const std::vector<std::string> &entries) {
    const int candidates = facts[PEXU_BINDING_CANDIDATES];
    std::size_t at = 1;
    for (int i = 0; i < candidates; ++i, at += 2) {
        const std::string &name = entries.at(at), &detail = entries.at(at + 1);
        if (b.firstCandidate.empty()) b.firstCandidate = name;
        if (i + 1 < candidates || !b.loaded) {
            // The loader's error names the library itself on most systems.
            b.loadErrors.push_back(contains(detail, name) ? detail : name + ": " + detail);
            continue;
        }
        b.loadedName = name;
        b.loadedFrom = detail.empty() ? name : detail;
    }
    if (!b.loaded) return;
    ++at; // what it offers: the facts say it
    for (int i = 0; i < facts[PEXU_BINDING_DIAGNOSIS_LINES]; ++i) b.diagnosis.push_back(entries.at(at++));
}

Binding describeBinding() {
    Binding b;
    int facts[PEXU_BINDING_FACTS] = {0};
    std::string entries(kReportGuess, '\0'), text(kReportGuess, '\0');
    auto ask = [&] {
        return PEXU_BindingReport(facts, PEXU_BINDING_FACTS, &entries[0], static_cast<int>(entries.size()),
                                  &text[0], static_cast<int>(text.size()));
    };
    int binds = ask();
    if (facts[PEXU_BINDING_ENTRIES_SIZE] > kReportGuess || facts[PEXU_BINDING_TEXT_SIZE] > kReportGuess) {
        entries.assign(static_cast<std::size_t>(std::max(facts[PEXU_BINDING_ENTRIES_SIZE], 1)), '\0');
        text.assign(static_cast<std::size_t>(std::max(facts[PEXU_BINDING_TEXT_SIZE], 1)), '\0');
        binds = ask();
    }
    b.binds = binds == 1;
    b.text = text.c_str();
    b.named = facts[PEXU_BINDING_NAMED] == 1;
    b.loaded = facts[PEXU_BINDING_LOADS] == 1;
    b.read = facts[PEXU_BINDING_READ] == 1;
    b.write = facts[PEXU_BINDING_WRITE] == 1;
    b.driver = facts[PEXU_BINDING_DRIVER] == PEXU_DRIVER_CLOSED ? Driver::Closed
               : facts[PEXU_BINDING_DRIVER] == PEXU_DRIVER_OPEN ? Driver::Open
                                                                : Driver::NotExported;
    b.hasDiagnosis = facts[PEXU_BINDING_DIAGNOSIS] >= 0;
    b.diagnosisProblem = facts[PEXU_BINDING_DIAGNOSIS] == 1;
    readEntries(b, facts, linesOf(entries.c_str()));
    return b;
}

struct Problem {
    std::string problem, fix;
};

struct Findings {
    bool boundByLibpexu = false;
    std::vector<Problem> problems;
    std::string suggestion; // the setting that binds the simulated bus, or empty
};

std::string fileName(const std::string &path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string joinedErrors(const Binding &b) {
    std::string text;
    for (const std::string &error : b.loadErrors) text += (text.empty() ? "" : "; ") + error;
    return text;
}

void listProblems(const Binding &b, Findings &f) {
    const std::string variable = PEXU_PORT_LIBRARY_VARIABLE;
    if (!b.loaded) {
        if (b.named)
            f.problems.push_back({"the port library " + b.firstCandidate + " named by " + variable +
                                      " does not load: " + joinedErrors(b),
                                  "point " + variable +
                                      " at an existing port library (a path, or a name on "
                                      "the library search path), or unset it to use the default"});
        else
            f.problems.push_back({"no port library loads: " + joinedErrors(b),
                                  "put " + fileName(b.firstCandidate) +
                                      " where the loader finds it (its "
                                      "error above says where it looked), or set " +
                                      variable + " to the path of a port library"});
        return;
    }
    for (const auto &[present, name] :
         {std::pair<bool, const char *>{b.read, PEXU_PORT_READ_SYMBOL}, {b.write, PEXU_PORT_WRITE_SYMBOL}})
        if (!present)
            f.problems.push_back({b.loadedFrom + " does not export " + name,
                                  std::string("use a port library that exports ") + PEXU_PORT_READ_SYMBOL +
                                      " and " + PEXU_PORT_WRITE_SYMBOL + " (set " + variable + " to one)"});
    if (b.driver == Driver::Closed && b.hasDiagnosis)
        f.problems.push_back(
            {b.loadedFrom + " reports its driver closed; its own diagnosis above gives the reason",
             "mend what its diagnosis names"});
    else if (b.driver == Driver::Closed)
        f.problems.push_back(
            {b.loadedFrom + " reports its driver closed (" + PEXU_PORT_DRIVER_OPEN_SYMBOL + ")",
             "start the library's driver (a library of the InpOut kind installs it when a "
             "program using it runs once as administrator)"});
    else if (b.diagnosisProblem)
        f.problems.push_back({b.loadedFrom + " reports a problem in its own diagnosis above",
                              "mend what its diagnosis names"});
    if (f.problems.empty() && !f.boundByLibpexu)
        f.problems.push_back(
            {"libpexu did not bind " + b.loadedFrom + " although its description says it would",
             "run doctor again; a library that changes between two loads is not usable"});
}

// Without a port (no library, or one that reaches none) the simulated bus
// still works: the exact setting that binds it.
std::string simulatedBusSetting(const Binding &b) {
    const bool isSimulator = b.loaded && fileName(b.loadedFrom) == PEXU_SIMULATOR_FILE;
    const bool noPort = !b.loaded || b.driver == Driver::Closed || b.diagnosisProblem;
    if (isSimulator || !noPort) return {};
    const std::string folder = libpexuFolder();
    const std::string simulator = folder + PEXU_SIMULATOR_FILE;
    return std::string(PEXU_PORT_LIBRARY_VARIABLE) + "=" +
           (isRegularFile(simulator) ? simulator : PEXU_SIMULATOR_FILE);
}

void printText(const Binding &b, const Findings &f) {
    std::printf("%s", b.text.c_str());
    std::printf("libpexu binds it: %s\n", f.boundByLibpexu ? "yes" : "no");
    for (const Problem &p : f.problems)
        std::printf("problem: %s\n  fix: %s\n", p.problem.c_str(), p.fix.c_str());
    if (f.problems.empty()) std::printf("no problem found\n");
    if (!f.suggestion.empty())
        std::printf("no parallel port at hand? The simulated bus needs none; set\n  %s\n",
                    f.suggestion.c_str());
}

JsonObject jsonFindings(const Binding &b, const Findings &f) {
    std::vector<std::string> problems;
    for (const Problem &p : f.problems)
        problems.push_back(JsonObject().add("problem", p.problem).add("fix", p.fix).text());
    std::vector<std::string> diagnosis;
    for (const std::string &line : b.diagnosis) diagnosis.push_back(jsonString(line));
    JsonObject result;
    result.add("description", b.text)
        .add("binds", b.binds)
        .add("bound", f.boundByLibpexu)
        .addRaw("diagnosis", b.hasDiagnosis ? jsonArray(diagnosis) : "null")
        .addRaw("problems", jsonArray(problems));
    if (f.suggestion.empty())
        result.addNull("suggestion");
    else
        result.add("suggestion", f.suggestion);
    return result;
}

int doctor(const Context &context) {
    const LinkArguments given = linkArguments(context.given);
    int link[4] = {0, 0, 0, 0};
    char settingsProblem[kTextSize];
    if (PEXU_CmdResolveLink(given.given, given.port, given.cs, given.speedfactor, given.pausefactor,
                            given.instance, link, settingsProblem, sizeof settingsProblem) != PEXU_CMD_OK)
        return report(kUsageError, settingsProblem);

    const Binding binding = describeBinding();
    Findings f;
    // The real binding, to confirm the description; a binding made by an
    // earlier command of a chain stays.
    const bool wasBound = PEXU_IsOpen() == 1;
    f.boundByLibpexu = PEXU_Init(link[PEXU_CMD_PORT]) == 1;
    if (!wasBound) PEXU_Close();
    listProblems(binding, f);
    f.suggestion = simulatedBusSetting(binding);
    setResultFields(jsonFindings(binding, f));
    if (!context.json) printText(binding, f);
    if (f.problems.empty()) return kSuccess;
    std::fflush(stdout);
    // The run's error text; the problems are on standard output already.
    return report(kDeviceFailed, f.problems.front().problem);
}

} // namespace

Command addDoctorCommand(CLI::App &program, Context &context) {
    CLI::App *app = program.add_subcommand(
        "doctor", "Check the port library libpexu would bind: each candidate, whether it loads, "
                  "its functions, its driver and its own diagnosis, each problem with its fix");
    addCommonOptions(*app, context, kPortOption);
    return {app, [](const Context &given) { return doctor(given); }};
}

} // namespace pexucli
