#include "binding_problem.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <vector>

namespace pexucmd {
namespace {

// A report is a few hundred bytes; a port library's own diagnosis adds a
// few lines more. When it takes more, the facts say how much.
constexpr int kEntriesGuess = 4096;

struct Report {
    int facts[PEXU_BINDING_FACTS] = {0};
    std::vector<std::string> entries;
};

Report bindingReport() {
    Report report;
    std::string entries(kEntriesGuess, '\0');
    PEXU_BindingReport(report.facts, PEXU_BINDING_FACTS, &entries[0], kEntriesGuess, nullptr, 0);
    if (report.facts[PEXU_BINDING_ENTRIES_SIZE] > kEntriesGuess) {
        entries.assign(static_cast<std::size_t>(report.facts[PEXU_BINDING_ENTRIES_SIZE]), '\0');
        PEXU_BindingReport(report.facts, PEXU_BINDING_FACTS, &entries[0], static_cast<int>(entries.size()),
                           nullptr, 0);
    }
    entries.resize(entries.find('\0'));
    std::size_t start = 0;
    for (std::size_t end; (end = entries.find('\n', start)) != std::string::npos; start = end + 1)
        report.entries.push_back(entries.substr(start, end - start));
    return report;
}

std::string trimmed(const std::string &line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The reason a library that loads cannot serve: what it offers, and the
// first problem its own diagnosis names (else its first line).
void unusableReasons(const Report &report, std::size_t at, std::vector<std::string> &reasons) {
    reasons.push_back(report.entries.at(at++)); // what it offers
    std::string firstLine, firstProblem;
    for (int i = 0; i < report.facts[PEXU_BINDING_DIAGNOSIS_LINES]; ++i) {
        const std::string line = trimmed(report.entries.at(at++));
        if (line.empty()) continue;
        if (firstLine.empty()) firstLine = line;
        if (firstProblem.empty() && line.find("problem:") != std::string::npos) firstProblem = line;
    }
    if (!firstProblem.empty())
        reasons.push_back(firstProblem);
    else if (!firstLine.empty())
        reasons.push_back(firstLine);
}

} // namespace

std::string bindingProblem() {
    const Report report = bindingReport();
    const int outcome = report.facts[PEXU_BINDING_OUTCOME];
    if (outcome == PEXU_BINDING_BINDS) return {};
    // Entries: the library, two per candidate (name, then the loader's
    // reason or the file it loads from), then what the one that loads
    // offers with its diagnosis, then the result.
    const std::size_t candidates = static_cast<std::size_t>(report.facts[PEXU_BINDING_CANDIDATES]);
    std::vector<std::string> reasons;
    if (outcome == PEXU_BINDING_UNUSABLE && candidates > 0) {
        const std::size_t last = 1 + 2 * (candidates - 1);
        const std::string &path = report.entries.at(last + 1);
        reasons.push_back(report.entries.at(last) + ": loads" + (path.empty() ? "" : " from " + path));
        unusableReasons(report, last + 2, reasons);
    } else {
        for (std::size_t i = 0; i < candidates; ++i)
            reasons.push_back(report.entries.at(1 + 2 * i) +
                              ": does not load: " + report.entries.at(2 + 2 * i));
    }
    if (reasons.empty()) reasons.push_back(report.entries.back()); // the result
    std::string text = "no port library can be bound: " + report.entries.front();
    for (std::string reason : reasons) {
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        text += "; " + reason;
    }
    return text;
}

} // namespace pexucmd
