/*
 * Binding a port-access library: the libraries a binding tries, in order,
 * what the one that loads offers, and the report of both. libpexu binds its
 * port library through it, and the recording port library binds the one it
 * wraps through it too, each from a variable of its own, so both follow one
 * search rule and one set of checks on the platform's loader table.
 */
#ifndef PEXU_PORT_BINDING_H
#define PEXU_PORT_BINDING_H

#include "loader.h"
#include "port_abi.h"

#include <string>
#include <vector>

namespace pexu {

/* A bound port-access library: its handle, its two port functions and its
 * optional batch of discarded reads (null when it has none). */
struct PortBinding {
    void *handle = nullptr;
    PortReadFn read = nullptr;
    PortWriteFn write = nullptr;
    PortDiscardReadsFn discardReads = nullptr;
};

/* The value of the environment variable, or null when it is unset or
 * empty. */
const char *namedLibrary(const char *variable);

/* Bind the library the variable names, else the first of the platform's
 * default candidates that loads. True when it exports both port functions
 * and its optional driver check reports the driver open; otherwise false,
 * with nothing left loaded. */
bool bindPortLibrary(const Loader &loader, const char *variable, PortBinding &binding);

/* ---- The binding report ------------------------------------------------
 * What bindPortLibrary would bind, as data: filled once by
 * reportPortBinding, then written as text for people (reportText, the
 * layout PEXU_DescribeBinding documents) or handed to programs as facts and
 * entries (PEXU_BindingReport). Names and messages are kept as they came;
 * the writers escape them. */

enum class DriverCheck { NotExported, Open, Closed };

struct CandidateReport {
    std::string name;
    bool loads = false;
    std::string loadError; // the loader's reason when it does not load
    std::string path;      // the file it loaded from; empty when unknown
    bool read = false, write = false;
    DriverCheck driver = DriverCheck::NotExported;
    bool usable = false; // both port functions, and no driver reported closed
    bool hasDiagnosis = false, diagnosisProblem = false;
    std::vector<std::string> diagnosis; // its own account, a line each
};

enum class BindingOutcome { Binds, Unusable, NoneLoads };

struct BindingReport {
    std::string variable;
    bool named = false;  // the variable names the library
    std::string library; // what it names
    // Tried in order up to the first that loads, which a binding takes.
    std::vector<CandidateReport> candidates;
    BindingOutcome outcome = BindingOutcome::NoneLoads;
    bool boundNow = false; // the caller's state
};

/* Loads and releases the candidates. */
BindingReport reportPortBinding(const Loader &loader, const char *variable, bool boundNow);

/* The report for people, in the layout PEXU_DescribeBinding documents. */
std::string reportText(const BindingReport &report);

/* The report for programs: the facts (PEXU_BINDING_FACTS ints, indexed by
 * PEXU_BINDING_...) and the entries, one a line, as pexu.h documents them
 * for PEXU_BindingReport. */
void reportFacts(const BindingReport &report, int *facts);
std::string reportEntries(const BindingReport &report);

/* Append reportText of what bindPortLibrary would bind for the variable.
 * True when the binding would succeed. */
bool describePortBinding(const Loader &loader, const char *variable, bool boundNow, std::string &report);

} // namespace pexu

#endif /* PEXU_PORT_BINDING_H */
