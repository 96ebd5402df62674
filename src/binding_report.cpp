// The binding report's two writers: the text for people and the facts and
// entries for programs, both from one BindingReport, so no reader has to
// parse the text back.
#include "port_binding.h"

#include "compiler.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <cstdarg>
#include <cstdio>

namespace pexu {
namespace {

// Renders one BindingReport in three forms: indented text, an array of integer facts, and
// newline-separated entries. The text and the entries build their shared lines through the same
// helpers, so their wording cannot drift apart. The facts describe the last candidate if it
// loaded, and they also carry the sizes of the other two forms, found by running both writers in
// full. Nothing here changes the report or keeps state between calls, so the facts match the
// strings only while the report stays the same.
void appendLine(std::string &text, const char *format, ...) PEXU_PRINTF_FORMAT(2, 3);

// Sized to the line, so a long escaped name is never cut off in the middle
// of its entry.
void appendLine(std::string &text, const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // Formatting consumes a va_list, so the measuring pass works on a copy and leaves the original
    // for the real one.
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // Zero means an empty line and a negative length a formatting error; in both cases only the
    // newline below is appended.
    if (length > 0) {
        // The extra byte takes the terminating zero vsnprintf writes; the resize then drops it, so
        // it never lands inside the text.
        std::string line(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&line[0], line.size(), format, arguments);
        line.resize(static_cast<std::size_t>(length));
        text += line;
    }
    va_end(arguments);
    text += '\n';
}

// A name or message as the report shows it: control characters, a newline
// above all, would break the report's lines, so they appear as \xHH.
std::string printable(const std::string &text) {
    std::string shown;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be escaped; as
        // unsigned they pass unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
        shown += escaped;
    }
    return shown;
}

// The entries both writers share, as the text shows them.
std::string libraryEntry(const BindingReport &report) {
    if (report.named) return printable(report.library) + ", named by " + report.variable;
    return "the platform default (" + report.variable + " unset)";
}

std::string offersEntry(const CandidateReport &candidate) {
    std::string text;
    appendLine(text, "%s %s, %s %s, %s %s", PEXU_PORT_READ_SYMBOL, candidate.read ? "found" : "missing",
               PEXU_PORT_WRITE_SYMBOL, candidate.write ? "found" : "missing", PEXU_PORT_DRIVER_OPEN_SYMBOL,
               candidate.driver == DriverCheck::NotExported ? "not exported (optional)"
               : candidate.driver == DriverCheck::Open      ? "reports the driver open"
                                                            : "reports the driver closed");
    // appendLine always ends with a newline, even when formatting fails, so there is one to
    // remove; the callers add their own.
    text.pop_back();
    return text;
}

std::string resultEntry(const BindingReport &report) {
    // The size serves as the 1-based number of the last candidate, matching the numbering in
    // reportText: if the first of two fails to load and the second binds, this gives "candidate 2
    // binds".
    const int taken = static_cast<int>(report.candidates.size());
    switch (report.outcome) {
    case BindingOutcome::Binds: return "candidate " + std::to_string(taken) + " binds";
    case BindingOutcome::Unusable:
        return "no binding: candidate " + std::to_string(taken) +
               " lacks a port function or reports its driver closed";
    case BindingOutcome::NoneLoads: break;
    }
    return "no binding: no candidate loads";
}

// Null for an empty list or a last candidate that did not load. The pointer refers into the
// report's own list, so it must not outlive the report or a change to that list.
const CandidateReport *taken(const BindingReport &report) {
    return !report.candidates.empty() && report.candidates.back().loads ? &report.candidates.back() : nullptr;
}

} // namespace

std::string reportText(const BindingReport &report) {
    std::string text;
    appendLine(text, "port library: %s", libraryEntry(report).c_str());
    int number = 0;
    for (const CandidateReport &candidate : report.candidates) {
        ++number;
        if (!candidate.loads) {
            appendLine(text, "  candidate %d: %s: does not load: %s", number,
                       printable(candidate.name).c_str(), printable(candidate.loadError).c_str());
            continue;
        }
        appendLine(text, "  candidate %d: %s: loads%s%s", number, printable(candidate.name).c_str(),
                   candidate.path.empty() ? "" : " from ", printable(candidate.path).c_str());
        appendLine(text, "    %s", offersEntry(candidate).c_str());
        if (!candidate.hasDiagnosis) continue;
        appendLine(text,
                   "    its own diagnosis (%s):", candidate.diagnosisProblem ? "a problem" : "no problem");
        // Lines are shown only under a diagnosis heading, whereas reportEntries writes the loaded
        // candidate's lines without testing hasDiagnosis.
        for (const std::string &line : candidate.diagnosis)
            appendLine(text, "      %s", printable(line).c_str());
    }
    appendLine(text, "result: %s", resultEntry(report).c_str());
    appendLine(text, "bound now: %s", report.boundNow ? "yes" : "no");
    return text;
}

// The caller's array must reach the highest PEXU_BINDING_ index written here; neither its size nor
// a null pointer is checked.
void reportFacts(const BindingReport &report, int *facts) {
    const CandidateReport *library = taken(report);
    facts[PEXU_BINDING_OUTCOME] = report.outcome == BindingOutcome::Binds      ? PEXU_BINDING_BINDS
                                  : report.outcome == BindingOutcome::Unusable ? PEXU_BINDING_UNUSABLE
                                                                               : PEXU_BINDING_NONE_LOADS;
    facts[PEXU_BINDING_NAMED] = report.named ? 1 : 0;
    facts[PEXU_BINDING_CANDIDATES] = static_cast<int>(report.candidates.size());
    facts[PEXU_BINDING_LOADS] = library != nullptr ? 1 : 0;
    facts[PEXU_BINDING_READ] = library != nullptr && library->read ? 1 : 0;
    facts[PEXU_BINDING_WRITE] = library != nullptr && library->write ? 1 : 0;
    // With no loaded library this gives the same value as a library lacking the export;
    // PEXU_BINDING_LOADS tells the two apart.
    facts[PEXU_BINDING_DRIVER] = library == nullptr || library->driver == DriverCheck::NotExported
                                     ? PEXU_DRIVER_NOT_EXPORTED
                                 : library->driver == DriverCheck::Open ? PEXU_DRIVER_OPEN
                                                                        : PEXU_DRIVER_CLOSED;
    // Three values: -1 without a diagnosis, 0 for one that found no problem, 1 for one that did.
    facts[PEXU_BINDING_DIAGNOSIS] = library == nullptr || !library->hasDiagnosis ? -1
                                    : library->diagnosisProblem                  ? 1
                                                                                 : 0;
    facts[PEXU_BINDING_DIAGNOSIS_LINES] =
        library != nullptr ? static_cast<int>(library->diagnosis.size()) : 0;
    facts[PEXU_BINDING_BOUND_NOW] = report.boundNow ? 1 : 0;
    // Both sizes count one byte beyond the string, room for a terminating zero.
    facts[PEXU_BINDING_ENTRIES_SIZE] = static_cast<int>(reportEntries(report).size() + 1);
    facts[PEXU_BINDING_TEXT_SIZE] = static_cast<int>(reportText(report).size() + 1);
}

// Readers find entries by position, so the order and the line counts must hold: the library, two
// lines per candidate, then for a loaded last candidate its offers and diagnosis lines, and the
// result. Two candidates, the second loaded with three diagnosis lines, give 1 + 4 + 1 + 3 + 1 =
// 10 lines. An empty path still takes its line.
std::string reportEntries(const BindingReport &report) {
    std::string entries = libraryEntry(report) + '\n';
    for (const CandidateReport &candidate : report.candidates)
        entries += printable(candidate.name) + '\n' +
                   printable(candidate.loads ? candidate.path : candidate.loadError) + '\n';
    if (const CandidateReport *library = taken(report)) {
        entries += offersEntry(*library) + '\n';
        for (const std::string &line : library->diagnosis) entries += printable(line) + '\n';
    }
    return entries + resultEntry(report) + '\n';
}

} // namespace pexu
