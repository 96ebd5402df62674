// Setting the simulator up: the built-in bus, description files and their
// errors, fresh state per binding, the trace and the summary line.
#include "sim_fixture.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>
#if defined(__GLIBC__)
#  include <malloc.h>
#endif

using namespace pexusim_test;

namespace {

TEST_F(SimulatedBus, BuiltInBusIsTheDocumentedOne) {
    ASSERT_TRUE(bindWith(nullptr));
    EXPECT_EQ(simulatorFunction<decltype(&pexusim_port)>("pexusim_port")(), 0x378);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 1), 0);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x0BAD, 0, 0), 0); // ep2: a register
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 3, 0, 0, 0), 0x0BAD); // ep3: loops back ep2
    for (int expected : {0, 1, 2})
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 4, 0, 0, 0), expected); // a counter
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 5, 0, 0, 0), 32768);        // sine, at phase 0
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 5, 0, 0, 0), 35980);        // 32768 + 32767 sin(2 pi / 64)
    EXPECT_EQ(PEXU_ConfigTransaction(kPort, 1, 1, 16, 3, 0, 0), 0);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 2), -1);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 2, 1), -1);
}

TEST_F(SimulatedBus, EveryBindingStartsFromTheDescription) {
    ASSERT_TRUE(bindWith(nullptr));
    ASSERT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x4242, 0, 0), 0);
    PEXU_Close(); // unloads the simulator ...
    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x4343, 0, 0), 0); // ... so the register starts at 0 again
    EXPECT_EQ(counter(PEXUSIM_FRAMES), 1);
    // A reload while bound does the same.
    ASSERT_EQ(simulatorFunction<decltype(&pexusim_reload)>("pexusim_reload")(), 1);
    EXPECT_EQ(counter(PEXUSIM_FRAMES), 0);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 0, 0), 0);
}

// Kept loaded between bindings (the Scilab toolbox keeps it so), the
// simulator keeps its bus, as a powered device keeps its registers, until
// its configuration changes or it is reloaded.
TEST_F(SimulatedBus, AHeldLibraryKeepsItsBusUntilItsConfigurationChanges) {
    const LoadedSimulator held;
    ASSERT_TRUE(bindWith(nullptr));
    ASSERT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x4242, 0, 0), 0);
    PEXU_Close();
    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x4343, 0, 0), 0x4242);
    PEXU_Close();
    ASSERT_TRUE(bindWith("port = 0x378\n[cs1 device1]\nep2 = register initial=7\n"));
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0x4444, 0, 0), 7);
    PEXU_Close();
    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 0, 0), 0x4444);
    ASSERT_EQ(simulatorFunction<decltype(&pexusim_reload)>("pexusim_reload")(), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 0, 0), 7);
}

#if defined(__GLIBC__)
// The simulator carries its own C++ runtime (when the build links it in):
// each unload must give back what the load took, or a Scilab session that
// runs many simulations grows by the runtime's pool on every one.
TEST_F(SimulatedBus, BindingAgainAndAgainKeepsNoMemory) {
#  if !defined(PEXU_TEST_CXX_RUNTIME_INSIDE)
    GTEST_SKIP() << "the simulator uses the shared C++ runtime in this build";
#  endif
    ASSERT_TRUE(bindWith(nullptr));
    PEXU_Close();
    constexpr int kBindings = 20;
    const long long before = static_cast<long long>(mallinfo2().uordblks);
    for (int binding = 0; binding < kBindings; ++binding) {
        ASSERT_EQ(PEXU_Init(kPort), 1);
        PEXU_Close();
    }
    const long long grown = static_cast<long long>(mallinfo2().uordblks) - before;
    // The runtime's pool alone is about 70 KB per load.
    EXPECT_LT(grown, 16 * 1024) << kBindings << " bindings kept " << grown << " bytes";
}
#endif

TEST_F(SimulatedBus, BadDescriptionIsRefusedWithFileLineAndReason) {
    const char *description = "port = 888\n"
                              "[cs1 device1]\n"
                              "ep3 = loopback from=3\n"
                              "latency = 2\n"
                              "fault = sometimes\n";
    ::testing::internal::CaptureStderr();
    const bool bound = bindWith(description);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bound);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    const std::string path = testFile(".conf");
    EXPECT_NE(errors.find(path + ":3: loopback from= must name another endpoint"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find(path + ":5: fault must be"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(path + ":4:"), std::string::npos) << errors;

    setVariable(PEXUSIM_CONFIG_VARIABLE, testFile(".missing"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PEXU_Init(kPort), 0);
    const std::string missing = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(missing.find(testFile(".missing") + ":0: cannot open the file"), std::string::npos) << missing;
}

// PEXU_DescribeBinding's text, as the core reports the binding now.
std::string bindingReport(int expected) {
    char text[8192];
    EXPECT_EQ(PEXU_DescribeBinding(text, sizeof text), expected);
    return text;
}

TEST_F(SimulatedBus, BindingReportShowsTheSimulatorsOwnDiagnosis) {
    ASSERT_TRUE(bindWith("port = 0x278\n[cs1 device1]\n[cs2 device3]\n"));
    const std::string accepted = bindingReport(1);
    EXPECT_NE(accepted.find(
                  "    its own diagnosis (no problem):\n      bus description accepted: 2 devices on port "
                  "0x278, from " +
                  testFile(".conf") + "\n"),
              std::string::npos)
        << accepted;

    PEXU_Close();
    setVariable(PEXUSIM_CONFIG_VARIABLE,
                writeFile(testFile(".conf"), "port = 888\n[cs1 device1]\nep2 = wobble\n"));
    ::testing::internal::CaptureStderr(); // the refusal is printed when the simulator loads
    const std::string refused = bindingReport(0);
    ::testing::internal::GetCapturedStderr();
    for (const std::string &line : std::vector<std::string>{
             "IsInpOutDriverOpen reports the driver closed\n    its own diagnosis (a problem):",
             "      " + testFile(".conf") + ":3: unknown endpoint role \"wobble\"",
             "      pexusim: bus description refused", "result: no binding: candidate 1 lacks"})
        EXPECT_NE(refused.find(line), std::string::npos) << line << "\nin:\n" << refused;
}

TEST(BusDescription, EachMistakeIsNamedWithItsLine) {
    struct Case {
        const char *text;
        int line;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"port = 70000\n", 1, "port must be a number 0 to 65535"},
        {"port = 0x\n", 1, "port must be"},
        {"port = 010x\n", 1, "port must be"},
        {"speed = 3\n", 1, "unknown key \"speed\""},
        {"just words\n", 1, "expected \"key = value\""},
        {"port =\n", 1, "missing value"},
        {"[cs4 device1]\n", 1, "expected [csN deviceM]"},
        {"[cs1 device16]\n", 1, "expected [csN deviceM]"},
        {"[cs1 device1\n", 1, "must end with \"]\""},
        {"[cs1 device1]\n[cs1 device1]\n", 2, "cs1 device1 described twice (first on line 1)"},
        {"[cs1 device1]\nep2 = register\nep2 = constant value=1\n", 3,
         "\"ep2\" given twice (first on line 2)"},
        {"[cs1 device1]\nep15 = register\n", 2, "fixed roles"},
        {"[cs1 device1]\nep0 = register\n", 2, "fixed roles"},
        {"[cs1 device1]\nep16 = register\n", 2, "unknown device key \"ep16\""},
        {"[cs1 device1]\nep2 = wobble\n", 2, "unknown endpoint role \"wobble\""},
        {"[cs1 device1]\nep2 = constant\n", 2, "constant needs value="},
        {"[cs1 device1]\nep2 = counter speed=2\n", 2, "\"speed=2\" is not a parameter of counter"},
        {"[cs1 device1]\nep2 = counter step\n", 2, "is not a parameter of counter"},
        {"[cs1 device1]\nep2 = counter step=1 step=2\n", 2, "parameter \"step\" given twice"},
        // A repeated key is one mistake, whatever its second value.
        {"[cs1 device1]\nep2 = counter step=1 step=x\n", 2, "parameter \"step\" given twice"},
        {"[cs1 device1]\nlatency = 2\nlatency = -1\n", 3, "\"latency\" given twice (first on line 2)"},
        {"[cs1 device1]\nep2 = constant value=65536\n", 2, "value must be a number 0 to 65535"},
        {"[cs1 device1]\nep2 = sine amplitude=40000\n", 2, "must stay within 0 to 65535"},
        {"[cs1 device1]\nep2 = sine amplitude=10 period=0\n", 2, "sine period must be at least 1"},
        {"[cs1 device1]\nep2 = square period=1\n", 2, "square period must be at least 2"},
        {"[cs1 device1]\nep2 = loopback from=16\n", 2, "must name another endpoint"},
        {"[cs1 device1]\nconfig256 = 1\n", 2, "unknown device key"},
        {"[cs1 device1]\nconfig3 = 256\n", 2, "config3 must be a number 0 to 255"},
        {"[cs1 device1]\nfault = sometimes\n", 2, "fault must be none, absent, never-ready or never-ack"},
        {"[cs1 device1]\nlatency = -1\n", 2, "latency must be"},
        {"[cs1 device1]\nbit_error_rate = 1.5\n", 2, "bit_error_rate must be a number from 0 to 1"},
        {"[cs1 device1]\nbit_error_rate = nan\n", 2, "bit_error_rate must be"},
        {"[cs1 device1]\nseed = 18446744073709551616\n", 2, "seed must be"},
        {"# a comment\n\n[cs1 device1]   # trailing comment\r\n\n  speed = 1\n", 5, "unknown device key"},
    };
    LoadedSimulator simulator;
    for (const Case &c : cases) {
        std::string report;
        EXPECT_EQ(simulator.check(c.text, report), 1) << c.text << report;
        const std::string where = ":" + std::to_string(c.line) + ": ";
        const std::size_t at = report.find(where);
        ASSERT_NE(at, std::string::npos) << c.text << "\nwanted line " << c.line << ", got: " << report;
        EXPECT_NE(report.substr(at, report.find('\n', at) - at).find(c.reason), std::string::npos)
            << c.text << "\nwanted: " << c.reason << "\ngot: " << report;
    }
    // Keys under a broken section header are not blamed on the bus.
    std::string report;
    EXPECT_EQ(simulator.check("[cs9 device1]\nep2 = register\n[cs1 device1]\nep2 = nonsense\n", report), 2)
        << report;
    // The accepted spellings.
    EXPECT_EQ(
        simulator.check("port = 0X3bc\n[cs3 device0]\nep14 = square low=0x10 high=0xFFFF period=2\n"
                        "seed = 0xFFFFFFFFFFFFFFFF\nbit_error_rate = 1e-3\nfault = none\nconfig255 = 0xff\n"
                        "ep12 = sine offset=100 amplitude=100\nep13 = sine offset=65435 amplitude=100\n",
                        report),
        0)
        << report;
}

// A dump replayed: at each time step the byte formed by the named one-bit
// wires (first name = bit 0), kept whenever it changed.
using Changes = std::vector<std::pair<long, unsigned>>;

Changes replay(const std::string &dump, const std::vector<std::string> &wires) {
    std::map<std::string, int> bitOfId;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line) && line.find("$enddefinitions") == std::string::npos) {
        std::istringstream words(line);
        std::string var, kind, width, id, name;
        if (!(words >> var >> kind >> width >> id >> name) || var != "$var") continue;
        EXPECT_EQ(width, "1") << line;
        for (std::size_t bit = 0; bit < wires.size(); ++bit)
            if (name == wires[bit]) bitOfId[id] = static_cast<int>(bit);
    }
    EXPECT_EQ(bitOfId.size(), wires.size());
    Changes changes;
    unsigned value = 0;
    long time = -1; // before the first time step nothing holds a value
    auto keep = [&] {
        if (time >= 0 && (changes.empty() || changes.back().second != value))
            changes.emplace_back(time, value);
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '$') continue;
        if (line[0] == '#') {
            keep();
            const long next = std::stol(line.substr(1));
            EXPECT_GT(next, time) << "time steps must rise";
            time = next;
            continue;
        }
        const auto bit = bitOfId.find(line.substr(1));
        if (bit == bitOfId.end()) continue;
        if (line[0] == '1')
            value |= 1u << bit->second;
        else
            value &= ~(1u << bit->second);
    }
    keep();
    return changes;
}

TEST_F(SimulatedBus, TraceDumpsEveryLineChangeAtItsPortAccess) {
    const std::string trace = testFile(".vcd");
    std::remove(trace.c_str());
    setVariable(PEXUSIM_TRACE_VARIABLE, trace);
    setVariable(PEXUSIM_SUMMARY_VARIABLE, "1");
    ASSERT_TRUE(bindWith("[cs1 device3]\n")); // endpoint 5 a register holding 0
    // Chip select 1, device 3, endpoint 5, value 0x0123: check nibble 6.
    ASSERT_EQ(PEXU_Transaction(kPort, 1, 3, 5, 0x0123, 0, 0), 0);
    char summary[200];
    simulatorFunction<decltype(&pexusim_summary)>("pexusim_summary")(summary, sizeof summary);
    ::testing::internal::CaptureStderr();
    PEXU_Close(); // unloading closes the dump and prints the summary
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string expectedSummary =
        "pexusim: 1 frames, 1 good, 0 check failures, 0 unseen errors, 27 port accesses";
    EXPECT_EQ(std::string(summary), expectedSummary);
    EXPECT_EQ(printed, expectedSummary + "\n");

    std::ifstream file(trace);
    ASSERT_TRUE(file.good()) << trace;
    std::stringstream content;
    content << file.rdbuf();
    const std::string dump = content.str();
    EXPECT_NE(dump.find("$timescale 1us $end"), std::string::npos);

    // Accesses 1 and 2 are the idle cycle of the binding (0x00 changes
    // nothing); the frame's writes and reads follow, one per time step.
    const unsigned frameWrites[] = {0x04, 0x3C, 0x34, 0x5C, 0x54, 0x0C, 0x04, 0x1C,
                                    0x14, 0x2C, 0x24, 0x3C, 0x34, 0x6C, 0x64, 0x00};
    const long writeTimes[] = {3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23, 24, 26};
    Changes data = {{0, 0x00}};
    for (int i = 0; i < 16; ++i) data.emplace_back(writeTimes[i], frameWrites[i]);
    EXPECT_EQ(replay(dump, {"cs3", "cs2", "cs1", "clock", "out0", "out1", "out2", "out3"}), data);

    // The reply nibble: idle 15, then r3..r0 = 0 from the read after the
    // first value edge, the device's check 6, and idle again once deselected.
    const Changes replies = {{0, 15}, {13, 0}, {25, 6}, {27, 15}};
    EXPECT_EQ(replay(dump, {"in0", "in1", "in2", "in3"}), replies);
    // The raw status lines 4 to 7 behind them: 0x7F idle, 0x8F for nibble 0
    // (BUSY high reads as nibble bit 1 clear), 0x2F for 6.
    const Changes status = {{0, 0x7}, {13, 0x8}, {25, 0x2}, {27, 0x7}};
    EXPECT_EQ(replay(dump, {"status4", "status5", "status6", "status7_busy"}), status);
}

} // namespace
