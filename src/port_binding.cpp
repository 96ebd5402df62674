// Binding a port-access library and describing that binding, for libpexu
// and for the recording port library alike: the candidates (the library a
// variable names, else the platform's defaults), the checks a library must
// pass, and the report of each candidate tried.
#include "port_binding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pexu {
namespace {

// What one loaded port-access library offers the binding.
struct LibraryCheck {
    PortReadFn read = nullptr;
    PortWriteFn write = nullptr;
    bool hasDriverCheck = false;
    bool driverOpen = false;
    // The optional driver check counts like a missing function: an inpout
    // DLL whose kernel driver did not start cannot reach the port.
    bool usable() const { return read != nullptr && write != nullptr && (!hasDriverCheck || driverOpen); }
};

LibraryCheck checkLibrary(const Loader &loader, void *handle) {
    LibraryCheck check;
    check.read = reinterpret_cast<PortReadFn>(loader.symbol(handle, PEXU_PORT_READ_SYMBOL));
    check.write = reinterpret_cast<PortWriteFn>(loader.symbol(handle, PEXU_PORT_WRITE_SYMBOL));
    const auto driverOpen =
        reinterpret_cast<DriverOpenFn>(loader.symbol(handle, PEXU_PORT_DRIVER_OPEN_SYMBOL));
    check.hasDriverCheck = driverOpen != nullptr;
    check.driverOpen = driverOpen != nullptr && driverOpen() != 0;
    return check;
}

// The libraries a binding tries, in order: the one the variable names,
// else the platform's default candidates.
std::size_t bindingCandidates(const Loader &loader, const char *variable, LibraryName *out, std::size_t max) {
    if (const char *named = namedLibrary(variable)) {
        std::snprintf(out[0].text, sizeof out[0].text, "%s", named);
        return 1;
    }
    return loader.defaultCandidates(out, max);
}

// The library's own account of itself, one entry a line.
void readDiagnosis(CandidateReport &candidate, const Loader &loader, void *handle) {
    const auto diagnose = reinterpret_cast<PortDiagnoseFn>(loader.symbol(handle, PEXU_PORT_DIAGNOSE_SYMBOL));
    if (diagnose == nullptr) return;
    std::string own(16384, '\0');
    const int problem = diagnose(&own[0], static_cast<int>(own.size()));
    own.resize(std::strlen(own.c_str()));
    while (!own.empty() && own.back() == '\n') own.pop_back();
    candidate.hasDiagnosis = true;
    candidate.diagnosisProblem = problem != 0;
    std::size_t start = 0;
    while (start <= own.size() && !own.empty()) {
        const std::size_t end = own.find('\n', start);
        candidate.diagnosis.push_back(own.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// A library loaded by name, released when the object goes unless kept: a
// candidate that throws from its driver check (or a report that runs out
// of memory) leaves nothing loaded.
class LoadedLibrary {
public:
    LoadedLibrary(const Loader &loader, const char *name)
        : loader_(loader), handle_(loader.openNamed(name)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) loader_.close(handle_);
    }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    void *handle() const { return handle_; }
    void *keep() {
        void *kept = handle_;
        handle_ = nullptr;
        return kept;
    }

private:
    const Loader &loader_;
    void *handle_;
};

// One candidate: whether it loads and, when it does, what it offers.
CandidateReport describeCandidate(const Loader &loader, const char *name) {
    CandidateReport candidate;
    candidate.name = name;
    const LoadedLibrary library(loader, name);
    void *handle = library.handle();
    if (handle == nullptr) {
        char why[512];
        loader.lastError(why, sizeof why);
        candidate.loadError = why;
        return candidate;
    }
    candidate.loads = true;
    char path[4096];
    loader.pathOf(handle, path, sizeof path);
    candidate.path = path;
    const LibraryCheck check = checkLibrary(loader, handle);
    candidate.read = check.read != nullptr;
    candidate.write = check.write != nullptr;
    candidate.driver = !check.hasDriverCheck ? DriverCheck::NotExported
                       : check.driverOpen    ? DriverCheck::Open
                                             : DriverCheck::Closed;
    candidate.usable = check.usable();
    readDiagnosis(candidate, loader, handle);
    return candidate;
}

} // namespace

const char *namedLibrary(const char *variable) {
    const char *named = std::getenv(variable);
    return (named != nullptr && *named != '\0') ? named : nullptr;
}

bool bindPortLibrary(const Loader &loader, const char *variable, PortBinding &binding) {
    LibraryName candidates[kMaxDefaultCandidates];
    const std::size_t count = bindingCandidates(loader, variable, candidates, kMaxDefaultCandidates);
    for (std::size_t i = 0; i < count; ++i) {
        LoadedLibrary library(loader, candidates[i].text);
        if (library.handle() == nullptr) continue;
        // The first that loads is the one taken, usable or not.
        const LibraryCheck check = checkLibrary(loader, library.handle());
        if (!check.usable()) return false;
        binding.handle = library.keep();
        binding.read = check.read;
        binding.write = check.write;
        binding.discardReads = reinterpret_cast<PortDiscardReadsFn>(
            loader.symbol(binding.handle, PEXU_PORT_DISCARD_READS_SYMBOL));
        return true;
    }
    return false;
}

BindingReport reportPortBinding(const Loader &loader, const char *variable, bool boundNow) {
    BindingReport report;
    report.variable = variable;
    if (const char *named = namedLibrary(variable)) {
        report.named = true;
        report.library = named;
    }
    report.boundNow = boundNow;
    LibraryName candidates[kMaxDefaultCandidates];
    const std::size_t count = bindingCandidates(loader, variable, candidates, kMaxDefaultCandidates);
    // The first candidate that loads is the one a binding takes.
    for (std::size_t i = 0; i < count; ++i) {
        report.candidates.push_back(describeCandidate(loader, candidates[i].text));
        const CandidateReport &tried = report.candidates.back();
        if (!tried.loads) continue;
        report.outcome = tried.usable ? BindingOutcome::Binds : BindingOutcome::Unusable;
        break;
    }
    return report;
}

bool describePortBinding(const Loader &loader, const char *variable, bool boundNow, std::string &report) {
    const BindingReport described = reportPortBinding(loader, variable, boundNow);
    report += reportText(described);
    return described.outcome == BindingOutcome::Binds;
}

} // namespace pexu
