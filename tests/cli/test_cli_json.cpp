// With --json anywhere on the line every run prints exactly one JSON object
// on standard output, failures included: "ok", "error" and "command"
// first, then the command's own keys.
#include "pexu_runner.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace pexu_cli_test {
namespace {

struct JsonFailure {
    std::vector<std::string> arguments;
    std::string settingsFile; // pexusettings.conf, when not empty
    bool missingPortLibrary;
    int status;
    std::string object;
};

const std::string kCommands = "(commands: scan, read, write, config, watch, tune, doctor, recording)";

TEST(Json, EveryFailureIsOneObjectWithItsError) {
    const JsonFailure cases[] = {
        {{"--json"},
         "",
         false,
         2,
         R"({"ok":false,"error":"no command given )" + kCommands + R"(","command":null})"},
        {{"--json", "frobnicate"},
         "",
         false,
         2,
         R"({"ok":false,"error":"'frobnicate' is not a command )" + kCommands + R"(","command":null})"},
        {{"scna", "--json"},
         "",
         false,
         2,
         R"({"ok":false,"error":"'scna' is not a command )" + kCommands +
             R"(; did you mean 'scan'?","command":null})"},
        {{"--bogus", "--json"},
         "",
         false,
         2,
         R"({"ok":false,"error":"'--bogus' is not an option of pexu","command":null})"},
        {{"--json", "read", "1", "16"},
         "",
         false,
         2,
         R"({"ok":false,"error":"ENDPOINT: 16 is outside 0 to 15","command":"read"})"},
        {{"watch", "1", "2", "--json", "--rat", "5"},
         "",
         false,
         2,
         R"({"ok":false,"error":"'--rat' is not an option of watch; did you mean '--rate'?","command":"watch"})"},
        {{"write", "1", "2", "5", "+", "read", "1", "99", "--json"},
         "",
         false,
         2,
         R"({"ok":false,"error":"ENDPOINT: 99 is outside 0 to 15","command":"read"})"},
        {{"read", "1", "2", "--json"},
         "pexu_cs=7\n",
         false,
         2,
         R"({"ok":false,"error":"pexusettings.conf: pexu_cs=7 is outside 1 to 3","command":"read"})"},
        {{"read", "1", "2", "--json"},
         "",
         true,
         1,
         // @ stands for the path of the missing library.
         R"({"ok":false,"error":"no port library can be bound: @, named by PEXU_PORT_LIBRARY; @: )"
         R"(does not load: @: cannot open shared object file: No such file or directory )"
         R"j((run 'pexu doctor' to see why)","command":"read"})j"},
        {{"scan", "--cs", "2", "--json"},
         "",
         false,
         1,
         R"({"ok":false,"error":"no device answered at port 0x0378","command":"scan","port":888,"devices":[]})"},
        {{"config", "2", "16", "1", "--json"},
         "",
         false,
         1,
         R"({"ok":false,"error":"device 2 on chip select 1 at port 0x0378 did not complete the configuration )"
         R"(handshake for address 16 (never ready, or never acknowledged)"
         ")"
         R"(","command":"config","device":2,)"
         R"("address":16,"sent":1,"value":null})"},
        {{"read", "1", "2", "+", "read", "2", "2", "--json"},
         "",
         false,
         1,
         R"({"ok":false,"error":"device 2 on chip select 1 at port 0x0378 gave no valid frame for endpoint 2 in )"
         R"(three attempts","command":"chain","results":[{"ok":true,"error":null,"command":"read","device":1,)"
         R"("endpoint":2,"sent":0,"value":0},{"ok":false,"error":"device 2 on chip select 1 at port 0x0378 gave )"
         R"(no valid frame for endpoint 2 in three attempts","command":"read","device":2,"endpoint":2,"sent":0,)"
         R"("value":null}]})"},
    };
    for (const JsonFailure &c : cases) {
        PexuRunner pexu;
        if (!c.settingsFile.empty()) pexu.writeFile("pexusettings.conf", c.settingsFile);
        if (c.missingPortLibrary) pexu.setVariable("PEXU_PORT_LIBRARY", pexu.path("libnothing.so"));
        std::string shown;
        for (const std::string &a : c.arguments) shown += a + " ";
        const Result r = pexu.run(c.arguments);
        std::string object = c.object;
        for (std::size_t at; (at = object.find('@')) != std::string::npos;)
            object.replace(at, 1, pexu.path("libnothing.so"));
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.out, object + "\n") << shown;
        // The message still goes to standard error as without --json.
        EXPECT_EQ(r.err.rfind("pexu: ", 0), 0u) << shown << "\n" << r.err;
    }
}

TEST(Json, HelpAndVersionAreObjectsToo) {
    PexuRunner pexu;
    const Result version = pexu.run({"-V", "--json"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out,
              R"({"ok":true,"error":null,"command":null,"version":")" PEXU_EXPECTED_VERSION "\"}\n");
    const Result help = pexu.run({"--json", "tune", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(lines(help.out).size(), 1u) << help.out;
    EXPECT_EQ(help.out.rfind(R"({"ok":true,"error":null,"command":"tune","help":"Find the smallest)", 0), 0u)
        << help.out;
}

// --json stands anywhere, --record leads the other words: together in any
// order they give one object and a recording.
TEST(Json, StandsAnywhereAlsoAroundRecord) {
    const std::vector<std::vector<std::string>> placements = {
        {"--json", "--record", "F", "read", "1", "4"}, {"--record", "F", "--json", "read", "1", "4"},
        {"--json", "--record=F", "read", "1", "4"},    {"--record", "F", "read", "1", "4", "--json"},
        {"--record", "F", "read", "--json", "1", "4"},
    };
    for (std::vector<std::string> arguments : placements) {
        PexuRunner pexu;
        std::string shown;
        for (std::string &word : arguments) {
            if (word == "F") word = pexu.path("x.vcd");
            if (word == "--record=F") word = "--record=" + pexu.path("x.vcd");
            shown += word + " ";
        }
        const Result r = pexu.run(arguments);
        EXPECT_EQ(r.status, 0) << shown << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(R"({"ok":true,"error":null,"command":"read",)", 0), 0u) << shown << "\n"
                                                                                      << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << shown << "\n" << r.out;
        EXPECT_NE(pexu.readFile("x.vcd"), "") << shown;
    }
}

// Whether the C library's converter accepts text as UTF-8 (it lets code
// points above U+10FFFF through; the exact cases below cover those).
bool isUtf8(const std::string &text) {
    const iconv_t converter = iconv_open("UTF-8", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string input = text;
    std::string output(text.size() * 4 + 4, '\0');
    char *in = &input[0], *out = &output[0];
    std::size_t inLeft = input.size(), outLeft = output.size();
    const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    return converted && inLeft == 0;
}

// Bytes that are not UTF-8, from the command line or the environment, come
// out as U+FFFD (one for each maximal ill-formed piece); UTF-8 stays.
TEST(Json, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        const char *what;
        std::string instance, shown;
    };
    const Case cases[] = {
        {"a lone byte", "\xFF", r},
        {"a lead byte without its continuation", "\xC3(", r + "("},
        {"a sequence cut short at the end", "\xE2\x82", r},
        {"an overlong encoding", "\xC0\xAF", r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"UTF-8 between them", "\xE2\x82\xAC\xFF\xF0\x9F\x98\x80", "\xE2\x82\xAC" + r + "\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases) {
        PexuRunner pexu;
        const Result result = pexu.run({"--json", "read", "1", "2", "--instance", c.instance});
        EXPECT_EQ(result.status, 2) << c.what;
        EXPECT_EQ(result.out, R"({"ok":false,"error":"--instance: ')" + c.shown +
                                  R"json(' is not a number (decimal, or hex after 0x)","command":"read"})json"
                                  "\n")
            << c.what;
        EXPECT_TRUE(isUtf8(result.out)) << c.what;
    }

    // The environment reaches the object through the binding's description,
    // in a command that fails and in one that succeeds.
    PexuRunner pexu;
    pexu.setVariable("PEXU_PORT_LIBRARY", pexu.path("lib\xFFport.so"));
    const Result doctor = pexu.run({"doctor", "--json"});
    EXPECT_EQ(doctor.status, 1);
    EXPECT_NE(doctor.out.find("port library: " + pexu.path("lib" + r + "port.so") + ", named by"),
              std::string::npos)
        << doctor.out;
    EXPECT_TRUE(isUtf8(doctor.out)) << doctor.out;
    pexu.setVariable("PEXU_PORT_LIBRARY", simulatorLibrary());
    pexu.writeFile("bus\xFF.conf", "[cs1 device1]\n");
    pexu.setVariable("PEXU_SIM_CONFIG", pexu.path("bus\xFF.conf"));
    const Result chain = pexu.run({"--json", "doctor", "+", "read", "1", "2"});
    EXPECT_EQ(chain.status, 0) << chain.err;
    EXPECT_NE(chain.out.find("from " + pexu.path("bus" + r + ".conf")), std::string::npos) << chain.out;
    EXPECT_TRUE(isUtf8(chain.out)) << chain.out;
}

} // namespace
} // namespace pexu_cli_test
