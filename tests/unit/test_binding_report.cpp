// The binding report's data form, fed with every state a candidate can be
// in: the facts, the entries and the text come from one description and
// agree with each other, the commands' one-line problem is built from the
// data, and nothing stays loaded.
#include "binding_problem.h"
#include "binding_scenarios.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using pexu_test::linesOf;

struct Described {
    int binds = -1;
    std::vector<int> facts;
    std::vector<std::string> entries, text;
};

Described describe() {
    Described d;
    d.facts.assign(PEXU_BINDING_FACTS, -99);
    static char entries[65536], text[65536];
    d.binds =
        PEXU_BindingReport(d.facts.data(), PEXU_BINDING_FACTS, entries, sizeof entries, text, sizeof text);
    d.entries = linesOf(entries);
    d.text = linesOf(text);
    EXPECT_EQ(static_cast<std::size_t>(d.facts[PEXU_BINDING_ENTRIES_SIZE]), std::strlen(entries) + 1);
    EXPECT_EQ(static_cast<std::size_t>(d.facts[PEXU_BINDING_TEXT_SIZE]), std::strlen(text) + 1);
    return d;
}

// The text's lines, read with the entries: each entry stands in its place
// in the layout PEXU_DescribeBinding documents.
void expectEntriesInText(const Described &d) {
    const std::vector<std::string> &e = d.entries, &t = d.text;
    ASSERT_GE(t.size(), 3u);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(t.front(), "port library: " + e.front());
    EXPECT_EQ(t[t.size() - 2], "result: " + e.back());
    EXPECT_EQ(t.back(), std::string("bound now: ") + (d.facts[PEXU_BINDING_BOUND_NOW] ? "yes" : "no"));
    const int candidates = d.facts[PEXU_BINDING_CANDIDATES];
    std::size_t line = 1, entry = 1;
    for (int i = 1; i <= candidates; ++i, entry += 2) {
        ASSERT_LT(entry + 1, e.size());
        const std::string head = "  candidate " + std::to_string(i) + ": " + e[entry];
        const bool loads = i == candidates && d.facts[PEXU_BINDING_LOADS] == 1;
        const std::string &detail = e[entry + 1];
        EXPECT_EQ(t.at(line++), head + (!loads           ? ": does not load: " + detail
                                        : detail.empty() ? ": loads"
                                                         : ": loads from " + detail));
    }
    if (d.facts[PEXU_BINDING_LOADS] == 1) {
        EXPECT_EQ(t.at(line++), "    " + e.at(entry++));
        if (d.facts[PEXU_BINDING_DIAGNOSIS] >= 0) {
            EXPECT_EQ(t.at(line++), std::string("    its own diagnosis (") +
                                        (d.facts[PEXU_BINDING_DIAGNOSIS] == 1 ? "a problem" : "no problem") +
                                        "):");
        }
        for (int i = 0; i < d.facts[PEXU_BINDING_DIAGNOSIS_LINES]; ++i)
            EXPECT_EQ(t.at(line++), "      " + e.at(entry++));
    }
    EXPECT_EQ(line, t.size() - 2) << "lines of the text no entry accounts for";
    EXPECT_EQ(entry, e.size() - 1) << "entries the text does not show";
}

TEST(BindingReport, EveryCandidateStateAsFactsEntriesTextAndProblem) {
    for (const pexu_test::BindingScenario &scenario : pexu_test::bindingScenarios()) {
        SCOPED_TRACE(scenario.what);
        const pexu_test::ScenarioLoader loader(scenario);
        const Described d = describe();
        EXPECT_EQ(std::vector<int>(d.facts.begin(), d.facts.begin() + PEXU_BINDING_BOUND_NOW + 1),
                  scenario.facts);
        EXPECT_EQ(d.binds, d.facts[PEXU_BINDING_OUTCOME] == PEXU_BINDING_BINDS ? 1 : 0);
        expectEntriesInText(d);
        char text[65536];
        EXPECT_EQ(PEXU_DescribeBinding(text, sizeof text), d.binds);
        EXPECT_EQ(linesOf(text), d.text) << "the text for people differs from the data's";
        EXPECT_EQ(pexucmd::bindingProblem(), scenario.problem);
        EXPECT_EQ(loader.loaded(), 0) << "a candidate stayed loaded";
        for (const std::string &line : d.text)
            for (const char c : line) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << line;
    }
}

// A control character or DEL anywhere in what a library says is shown as
// \xHH, in the entries as in the text.
TEST(BindingReport, ControlCharactersAndDelAreEscaped) {
    const std::vector<pexu_test::BindingScenario> &scenarios = pexu_test::bindingScenarios();
    {
        const pexu_test::ScenarioLoader loader(scenarios.at(2));
        const Described d = describe();
        ASSERT_EQ(d.entries.size(), 4u);
        EXPECT_EQ(d.entries[2], "/opt/port.so: wrong ELF class\\x01");
    }
    const pexu_test::ScenarioLoader loader(scenarios.at(9));
    const Described d = describe();
    ASSERT_EQ(d.entries.size(), 8u);
    EXPECT_EQ(d.entries[4], "  first line.  ");
    EXPECT_EQ(d.entries[5], "");
    EXPECT_EQ(d.entries[6], "second\\x7f line");
    EXPECT_EQ(d.text.at(6), "      second\\x7f line");
}

// A caller may take fewer facts and no texts; the buffers it gives are cut
// to their size, and the facts say how much they need.
TEST(BindingReport, TakesWhatTheCallerAsksFor) {
    const pexu_test::ScenarioLoader loader(pexu_test::bindingScenarios().at(0));
    int facts[3] = {-9, -9, -9};
    EXPECT_EQ(PEXU_BindingReport(facts, 2, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(facts[PEXU_BINDING_OUTCOME], PEXU_BINDING_NONE_LOADS);
    EXPECT_EQ(facts[2], -9) << "wrote past the facts asked for";
    int all[PEXU_BINDING_FACTS];
    char small[9];
    small[8] = '#';
    PEXU_BindingReport(all, PEXU_BINDING_FACTS, small, 8, nullptr, 0);
    EXPECT_STREQ(small, "the pla");
    EXPECT_EQ(small[8], '#');
    EXPECT_GT(all[PEXU_BINDING_ENTRIES_SIZE], 8);
}

} // namespace
