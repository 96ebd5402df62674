// The man page generated from the help at build time lists every command
// with its description, and the version.
#include "pexu_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pexu_cli_test {
namespace {

#ifdef PEXU_MAN_PAGE
// The page as text: troff's escaped dashes as plain ones, no font changes.
std::string manPage() {
    std::ifstream file(PEXU_MAN_PAGE);
    std::stringstream text;
    text << file.rdbuf();
    std::string page = text.str();
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
        page.erase(at, 1);
    for (std::size_t at = page.find("\\f"); at != std::string::npos; at = page.find("\\f", at))
        page.erase(at, 3);
    return page;
}
#endif

TEST(ManPage, ListsEveryCommandOfTheHelp) {
#ifndef PEXU_MAN_PAGE
    GTEST_SKIP() << "no man page in this build (help2man missing, or a cross build)";
#else
    const std::string page = manPage();
    ASSERT_FALSE(page.empty()) << PEXU_MAN_PAGE;
    const Result help = PexuRunner().run({"--help"});
    std::vector<std::string> listed;
    bool inCommands = false;
    for (const std::string &line : lines(help.out)) {
        if (!line.empty() && line[0] != ' ') inCommands = line == "Commands:";
        if (!inCommands || line.rfind("  ", 0) != 0) continue;
        const std::size_t nameEnd = line.find(' ', 2);
        const std::string name = line.substr(2, nameEnd - 2);
        const std::string description = line.substr(line.find_first_not_of(' ', nameEnd));
        listed.push_back(name);
        EXPECT_NE(page.find(".TP\n" + name + "\n" + description + "\n"), std::string::npos) << name;
    }
    const std::vector<std::string> commands = {"scan",  "read", "write",  "config",
                                               "watch", "tune", "doctor", "recording"};
    EXPECT_EQ(listed, commands) << help.out;
    EXPECT_NE(page.find("\"pexu " PEXU_EXPECTED_VERSION "\""), std::string::npos);
#endif
}

} // namespace
} // namespace pexu_cli_test
