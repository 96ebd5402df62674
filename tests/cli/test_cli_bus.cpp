// scan, read, write, config and watch against the simulated bus.
#include "pexu_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace pexu_cli_test {
namespace {

// Three devices on three lines, one of them at the highest address, and a
// fourth that is described but never drives the lines.
constexpr const char *kThreeDevices = "port = 0x378\n"
                                      "[cs1 device1]\n"
                                      "[cs2 device5]\n"
                                      "[cs3 device15]\n"
                                      "[cs3 device2]\n"
                                      "fault = absent\n";

TEST(Scan, DefaultBusListsItsOneDevice) {
    PexuRunner pexu;
    const Result r = pexu.run({"scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cs  device\n 1       1\n");
    EXPECT_EQ(r.err, "");
}

TEST(Scan, ListsExactlyTheDevicesThatAnswer) {
    PexuRunner pexu;
    pexu.useBus(kThreeDevices);
    const Result r = pexu.run({"scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cs  device\n 1       1\n 2       5\n 3      15\n");

    const Result json = pexu.run({"scan", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(
        json.out,
        "{\"ok\":true,\"error\":null,\"command\":\"scan\",\"port\":888,\"devices\":[{\"cs\":1,\"device\":1},"
        "{\"cs\":2,\"device\":5},{\"cs\":3,\"device\":15}]}\n");
}

TEST(Scan, ChipSelectOptionNarrowsTheScan) {
    PexuRunner pexu;
    pexu.useBus(kThreeDevices);
    const Result r = pexu.run({"scan", "--cs", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cs  device\n 2       5\n");
}

TEST(Scan, NoDeviceAnsweringIsAFailure) {
    PexuRunner pexu;
    pexu.useBus("port = 0x378\n[cs1 device1]\nfault = absent\n");
    const Result r = pexu.run({"scan"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no device answered at port 0x0378"), std::string::npos) << r.err;
}

TEST(Transfer, WriteThenReadRoundTrip) {
    PexuRunner pexu; // default bus: endpoint 2 a register, 3 its loopback
    const Result r = pexu.run({"write", "1", "2", "0x1234", "+", "read", "1", "3", "+", "read", "1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A write prints what the device sent in that transaction: the
    // register's value before it.
    EXPECT_EQ(r.out, "0\n4660\n4660\n");
    EXPECT_EQ(r.err, "");

    const Result top = pexu.run({"write", "1", "2", "65535", "+", "read", "1", "2"});
    EXPECT_EQ(top.out, "0\n65535\n") << "65535 is a reading, not a failure";
}

TEST(Transfer, JsonNamesWhatWasSentAndReturned) {
    PexuRunner pexu;
    const Result single = pexu.run({"write", "1", "2", "7", "--json"});
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(single.out, "{\"ok\":true,\"error\":null,\"command\":\"write\",\"device\":1,\"endpoint\":2,"
                          "\"sent\":7,\"value\":0}\n");
    // A chain is one object too, --json given once anywhere.
    const Result r = pexu.run({"write", "1", "2", "7", "+", "--json", "read", "1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"ok\":true,\"error\":null,\"command\":\"chain\",\"results\":["
                     "{\"ok\":true,\"error\":null,\"command\":\"write\",\"device\":1,\"endpoint\":2,\"sent\":"
                     "7,\"value\":0},"
                     "{\"ok\":true,\"error\":null,\"command\":\"read\",\"device\":1,\"endpoint\":2,\"sent\":"
                     "0,\"value\":7}]}\n");
}

TEST(Transfer, AbsentDeviceFailsWithItsAddressNamed) {
    PexuRunner pexu;
    pexu.useBus(kThreeDevices);
    const Result r = pexu.run({"read", "2", "4", "--cs", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("device 2 on chip select 3 at port 0x0378 gave no valid frame for endpoint 4"),
              std::string::npos)
        << r.err;

    const Result json = pexu.run({"read", "2", "4", "--cs", "3", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              "{\"ok\":false,\"error\":\"device 2 on chip select 3 at port 0x0378 gave no valid frame "
              "for endpoint 4 in three attempts\",\"command\":\"read\",\"device\":2,\"endpoint\":4,"
              "\"sent\":0,\"value\":null}\n");
}

TEST(Transfer, ChainStopsAtTheFirstFailure) {
    PexuRunner pexu;
    pexu.useBus(kThreeDevices);
    const Result r = pexu.run({"read", "1", "2", "+", "read", "2", "2", "--cs", "3", "+", "read", "1", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0\n");
}

TEST(Config, PrintsTheReplyByte) {
    PexuRunner pexu;
    // The simulated device replies with the register's previous value.
    pexu.useBus("[cs1 device1]\nconfig16 = 0x5A\n");
    const Result r = pexu.run({"config", "1", "16", "7", "+", "config", "1", "16", "200"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "90\n7\n");

    const Result json = pexu.run({"config", "1", "16", "0xC8", "--json"});
    EXPECT_EQ(json.out,
              "{\"ok\":true,\"error\":null,\"command\":\"config\",\"device\":1,\"address\":16,\"sent\":200,"
              "\"value\":90}\n");
}

TEST(Config, DeviceThatNeverAcknowledgesFails) {
    PexuRunner pexu;
    pexu.useBus("[cs1 device1]\nfault = never-ack\n");
    const Result r = pexu.run({"config", "1", "16", "7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("did not complete the configuration handshake for address 16"), std::string::npos)
        << r.err;
}

TEST(Watch, PipedOutputIsOneLinePerReading) {
    PexuRunner pexu; // default bus: endpoint 4 counts frames
    const Result r = pexu.run({"watch", "1", "4", "--count", "3", "--rate", "1000"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 3u) << r.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // "<seconds> <value>"
        const std::size_t space = got[i].find(' ');
        ASSERT_NE(space, std::string::npos) << got[i];
        EXPECT_EQ(got[i].substr(space + 1), std::to_string(i)) << got[i];
    }
}

TEST(Watch, JsonIsOneObjectWithEveryReading) {
    PexuRunner pexu;
    pexu.useBus("[cs1 device3]\nfault = absent\n");
    const Result r = pexu.run({"watch", "3", "2", "--count", "2", "--rate", "1000", "--json"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), 1u) << r.out;
    EXPECT_EQ(
        got[0].rfind("{\"ok\":false,\"error\":\"2 of 2 readings of device 3 on chip select 1 at port 0x0378 "
                     "endpoint 2 failed\",\"command\":\"watch\",\"device\":3,\"endpoint\":2,\"failed\":2,"
                     "\"readings\":[{\"reading\":1,\"t\":",
                     0),
        0u)
        << got[0];
    EXPECT_NE(got[0].find(",\"ok\":false,\"value\":null},{\"reading\":2,\"t\":"), std::string::npos)
        << got[0];
    EXPECT_NE(r.err.find("2 of 2 readings"), std::string::npos) << r.err;

    const Result good = PexuRunner().run({"watch", "1", "4", "--count", "3", "--rate", "1000", "--json"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(lines(good.out).size(), 1u) << good.out;
    EXPECT_NE(good.out.find("\"ok\":true,\"value\":2}]}"), std::string::npos) << good.out;
}

TEST(Watch, TerminalKeepsOneUpdatingLine) {
    PexuRunner pexu;
    const Result r = pexu.runOnTerminal({"watch", "1", "4", "--count", "3", "--rate", "1000"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Each reading rewrites the line after a carriage return; only the end
    // moves on to a new line (the terminal shows it as \r\n).
    EXPECT_EQ(r.out.find("\n"), r.out.size() - 1) << r.out;
    EXPECT_NE(r.out.find("\rdevice 1 endpoint 4: 0 (0x0000)  reading 1, 0 failed"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\rdevice 1 endpoint 4: 2 (0x0002)  reading 3, 0 failed\r\n"), std::string::npos)
        << r.out;
}

TEST(Watch, StopsOnInterrupt) {
    PexuRunner pexu;
    int output = -1;
    const pid_t child = pexu.start({"watch", "1", "4", "--rate", "100"}, output);
    // Wait for the first reading, so the interrupt lands while it watches.
    char first = 0;
    ASSERT_EQ(read(output, &first, 1), 1);
    kill(child, SIGINT);
    std::string rest(1, first);
    char buffer[256];
    for (ssize_t got; (got = read(output, buffer, sizeof buffer)) > 0;)
        rest.append(buffer, static_cast<std::size_t>(got));
    close(output);
    EXPECT_EQ(PexuRunner::finish(child), 0) << pexu.readFile(".stderr");
    EXPECT_FALSE(lines(rest).empty());
}

// --count 0 is the help's "never stop": readings go on until interrupted.
TEST(Watch, CountZeroNeverStops) {
    PexuRunner pexu;
    int output = -1;
    const pid_t child = pexu.start({"watch", "1", "4", "--rate", "1000", "--count", "0"}, output);
    std::string seen;
    char buffer[256];
    while (lines(seen).size() < 50) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    kill(child, SIGINT);
    for (ssize_t got; (got = read(output, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(got));
    close(output);
    EXPECT_EQ(PexuRunner::finish(child), 0) << pexu.readFile(".stderr");
    EXPECT_GE(lines(seen).size(), 50u) << seen;
}

// One failed reading among good ones fails the watch (exit status 1).
TEST(Watch, OneFailedReadingIsAFailure) {
    PexuRunner pexu;
    // The seed whose noise fails exactly one of the 20 readings.
    pexu.useBus("[cs1 device1]\nbit_error_rate = 0.01\nseed = 11\n");
    const Result r = pexu.run({"watch", "1", "4", "--count", "20", "--rate", "1000"});
    EXPECT_NE(r.err.find("pexu: 1 of 20 readings of device 1"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.out).size(), 20u) << r.out;
}

// Defaults come from pexusettings.conf like a device block's: global keys,
// then with --instance the instance keys, then the options.
TEST(Settings, FileSuppliesTheLinkAndOptionsOverrideIt) {
    PexuRunner pexu;
    pexu.useBus("port = 0x278\n"
                "[cs2 device5]\nep2 = register initial=222\n"
                "[cs3 device5]\nep2 = register initial=333\n");
    pexu.writeFile("pexusettings.conf", "# the lab bench\n"
                                        "pexu_port=632\n"
                                        "pexu_cs=2\n"
                                        "pexu_cs4=3\n"
                                        "pexu_cs_4=1\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    } cases[] = {
        {{"read", "5", "2"}, 0, "222\n"},
        {{"read", "5", "2", "--instance", "4"}, 0, "333\n"},
        {{"read", "5", "2", "--instance", "7"}, 0, "222\n"}, // no keys for 7
        {{"read", "5", "2", "--instance", "4", "--cs", "2"}, 0, "222\n"},
        {{"read", "5", "2", "--port", "0x378"}, 1, ""},
    };
    for (const Case &c : cases) {
        const Result r = pexu.run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments.back() << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.arguments.back();
    }
}

// A settings-file value one past its range's end is refused; at the end
// it is taken (no device there: the device fails, not the file).
TEST(Settings, FileValuesAtTheirEnds) {
    const std::pair<std::string, int> cases[] = {
        {"pexu_cs=4", 2}, {"pexu_port=65536", 2}, {"pexu_cs=3", 1}, {"pexu_port=65535", 1}};
    for (const auto &[line, status] : cases) {
        PexuRunner pexu;
        pexu.writeFile("pexusettings.conf", line + "\n");
        const Result r = pexu.run({"read", "1", "2"});
        EXPECT_EQ(r.status, status) << line << "\n" << r.err;
        if (status == 2) {
            EXPECT_NE(r.err.find("pexusettings.conf: " + line + " is outside"), std::string::npos) << r.err;
        }
    }
}

TEST(Settings, OutOfRangeValueInTheFileIsAUsageError) {
    PexuRunner pexu;
    pexu.writeFile("pexusettings.conf", "pexu_cs=7\n");
    const Result r = pexu.run({"read", "1", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("pexusettings.conf: pexu_cs=7 is outside 1 to 3"), std::string::npos) << r.err;
    // An option in its place wins over the file.
    EXPECT_EQ(pexu.run({"read", "1", "2", "--cs", "1"}).status, 0);
}

} // namespace
} // namespace pexu_cli_test
