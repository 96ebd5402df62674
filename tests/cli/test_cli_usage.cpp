// Usage errors: exit status 2, a message naming the argument on standard
// error, nothing on standard output and no bus traffic.
#include "pexu_runner.h"

#include <gtest/gtest.h>

namespace pexu_cli_test {
namespace {

struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

TEST(Usage, RefusedArgumentsAreNamed) {
    const UsageCase cases[] = {
        {{"read", "1", "16"}, "ENDPOINT: 16 is outside 0 to 15"},
        {{"read", "16", "1"}, "DEVICE: 16 is outside 0 to 15"},
        {{"read", "1", "-1"}, "ENDPOINT: -1 is outside 0 to 15"},
        {{"read", "1", "2", "--cs", "7"}, "--cs: 7 is outside 1 to 3"},
        {{"read", "1", "2", "--cs", "0"}, "--cs: 0 is outside 1 to 3"},
        {{"read", "1", "2", "--port", "0x10000"}, "--port: 0x10000 is outside 0 to 65535"},
        {{"read", "1", "2", "--port", "0x"}, "--port: '0x' is not a number"},
        {{"read", "1", "2", "--speed", "-1"}, "--speed: -1 is outside 0 to 100000"},
        {{"read", "1", "2", "--pause", "1e3"}, "--pause: '1e3' is not a number"},
        {{"read", "x", "2"}, "DEVICE: 'x' is not a number"},
        {{"write", "1", "2", "65536"}, "VALUE: 65536 is outside 0 to 65535"},
        {{"config", "1", "255", "0"}, "ADDRESS: 255 is outside 0 to 254"},
        {{"config", "1", "16", "0x100"}, "VALUE: 0x100 is outside 0 to 255"},
        {{"watch", "1", "2", "--rate", "0"}, "--rate: 0 is outside 0.01 to 1000"},
        {{"watch", "1", "2", "--count", "-2"}, "--count: -2 is outside"},
        {{"tune", "1", "-n", "0"}, "--transactions: 0 is outside 1 to 1000000"},
        {{"tune", "1", "--speed", "3"}, "--speed"}, // tune searches the timing itself
        {{"scan", "3"}, "not expected: 3"},
        {{"read", "1"}, "ENDPOINT is required"},
        {{"frobnicate"}, "'frobnicate' is not a command"},
        {{"scna"},
         "'scna' is not a command (commands: scan, read, write, config, watch, tune, doctor, recording); did you mean "
         "'scan'?"},
        {{"doc"}, "did you mean 'doctor'?"},
        {{"--bogus"}, "'--bogus' is not an option of pexu\n"},
        {{"--verison"}, "'--verison' is not an option of pexu; did you mean '--version'?"},
        {{"watch", "1", "2", "--rat", "5"}, "'--rat' is not an option of watch; did you mean '--rate'?"},
        {{"tune", "1", "--seeed=3"}, "'--seeed=3' is not an option of tune; did you mean '--seed'?"},
        {{"read", "1", "2", "--cs", "1", "--sped", "3"}, "did you mean '--speed'?"},
        {{}, "no command given"},
        {{"read", "1", "2", "+"}, "no command given"},
        // One past each end.
        {{"watch", "1", "4", "--rate", "0.0099"}, "--rate: 0.0099 is outside 0.01 to 1000"},
        {{"watch", "1", "4", "--rate", "1000.5"}, "--rate: 1000.5 is outside 0.01 to 1000"},
        {{"tune", "1", "--seed", "4294967296"}, "--seed: 4294967296 is outside 0 to 4294967295"},
        {{"read", "1", "2", "--speed", "100001"}, "--speed: 100001 is outside 0 to 100000"},
        {{"read", "1", "99999999999999999999"}, "ENDPOINT: '99999999999999999999' is not a number"},
        {{"read", "1", "2", "--port", "-1"}, "--port: -1 is outside 0 to 65535"},
        // The whole chain is checked before the first command runs.
        {{"write", "1", "2", "5", "+", "read", "1", "99"}, "ENDPOINT: 99 is outside 0 to 15"},
    };
    PexuRunner pexu;
    for (const UsageCase &c : cases) {
        std::string shown;
        for (const std::string &a : c.arguments) shown += a + " ";
        const Result r = pexu.run(c.arguments);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("pexu: ", 0), 0u) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
        EXPECT_EQ(r.err.find("subcommand"), std::string::npos) << shown << "\n" << r.err;
    }
}

TEST(Usage, NumbersAreDecimalOrHexNeverOctal) {
    PexuRunner pexu;
    const Result r =
        pexu.run({"write", "1", "2", "010", "+", "write", "1", "2", "0x0A", "+", "read", "1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n10\n10\n");
}

// Each range's own ends, and the number forms the help names, run.
TEST(Usage, LimitsAtTheirEndsAreAccepted) {
    struct Accepted {
        std::vector<std::string> arguments;
        std::string out; // what standard output holds (a part of it)
    };
    const Accepted cases[] = {
        {{"write", "1", "2", "0X1F", "+", "read", "1", "2"}, "0\n31\n"},
        {{"write", "1", "2", "+7", "+", "read", "1", "2"}, "0\n7\n"},
        {{"write", "1", "2", "65535", "+", "read", "1", "2", "--speed", "100000", "--pause", "100000"},
         "0\n65535\n"},
        {{"read", "1", "4", "--instance", "-1"}, "0\n"},
        {{"watch", "1", "4", "--rate", "0.01", "--count", "1"}, "0.000 0\n"},
        {{"watch", "1", "4", "--rate", "1000", "--count", "2"}, " 1\n"},
        {{"tune", "1", "-n", "1", "--seed", "4294967295", "--max-speed", "0", "--max-pause", "0", "--json"},
         R"("seed":4294967295,)"},
    };
    PexuRunner pexu;
    pexu.setWatchdog(60);
    for (const Accepted &c : cases) {
        std::string shown;
        for (const std::string &a : c.arguments) shown += a + " ";
        const Result r = pexu.run(c.arguments);
        EXPECT_EQ(r.status, 0) << shown << "\n" << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << shown << "\n" << r.out;
    }
}

TEST(Usage, VersionIsTheProjectVersion) {
    PexuRunner pexu;
    for (const char *flag : {"-V", "--version"}) {
        const Result r = pexu.run({flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out, "pexu " PEXU_EXPECTED_VERSION "\n") << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

TEST(Usage, HelpGoesToStandardOutputAndSucceeds) {
    PexuRunner pexu;
    const Result r = pexu.run({"tune", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: pexu tune [OPTIONS] DEVICE"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace pexu_cli_test
