// The simulator against what only POSIX makes easy: a bus description that
// is a FIFO or /dev/zero, and a process out of memory. Before the checks a
// FIFO held the binding until a writer came, /dev/zero grew memory without
// limit, and std::bad_alloc left the simulator through the core's
// PEXU_Init into the host; a watchdog turns a hang into a failure.
#include "sim_fixture.h"

#include "port_abi.h"

#include "failing_allocation.h"
#include "hang_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace pexusim_test;
using pexu_test::FailingAllocations;
using pexu_test::returnsGuarded;

namespace {

// Whether the program's failing operator new reaches the simulator: not
// where the simulator carries a C++ runtime of its own (the shipped builds;
// the sanitizer build shares the program's), nor where a tool replaced
// operator new.
bool allocationsReachTheSimulator() {
#if defined(PEXU_TEST_CXX_RUNTIME_INSIDE)
    return false;
#else
    return FailingAllocations::inEffect();
#endif
}

constexpr const char *kOwnAllocator =
    "the simulator's allocations are not the program's in this build or tool";

TEST_F(SimulatedBus, ADescriptionThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = testFile(".fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToZero = testFile(".zero");
    ASSERT_EQ(symlink("/dev/zero", linkToZero.c_str()), 0);
    for (const std::string &description : {fifo, std::string("/dev/zero"), linkToZero}) {
        PEXU_Close();
        setVariable(PEXU_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH);
        setVariable(PEXUSIM_CONFIG_VARIABLE, description);
        int bound = -1;
        ::testing::internal::CaptureStderr();
        returnsGuarded(
            description, [&bound] { bound = PEXU_Init(kPort); },
            [&] {
                // A blocked open of the FIFO is released by a writer that
                // comes and goes; nothing stops a reader of /dev/zero.
                const int writer = ::open(description.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
                return writer >= 0;
            });
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(bound, 0) << description;
        EXPECT_NE(errors.find(description + ":0: not a regular file"), std::string::npos) << errors;
    }
}

TEST_F(SimulatedBus, OutOfMemoryTheCoreBindsNothingAndNoExceptionComesOut) {
    if (!allocationsReachTheSimulator()) GTEST_SKIP() << kOwnAllocator;
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH);
    setVariable(PEXUSIM_CONFIG_VARIABLE, writeFile(testFile(".conf"), "[cs1 device1]\n"));
    ::testing::internal::CaptureStderr();
    int bound = -1;
    int refused = 0;
    {
        FailingAllocations failing;
        bound = PEXU_Init(kPort);
        refused = FailingAllocations::refused();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(refused, 0) << "no allocation was refused: the test proves nothing";
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    EXPECT_NE(said.find("pexusim: the bus could not be built (std::bad_alloc)"), std::string::npos) << said;
    // With memory back, the next binding loads the bus.
    EXPECT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_DeviceExists(kPort, 1, 1), 0);
}

// Each export of a freshly loaded simulator called while every allocation
// fails, and what it must answer: its ordinary failure, never an exception.
struct ExportCase {
    const char *what;
    std::function<long long(const LoadedSimulator &, char *text, int size)> call;
    long long failure;
    const char *text; // what text must begin with, or null when none is written
};

TEST(SimulatorOutOfMemory, EveryExportAnswersItsFailure) {
    if (!allocationsReachTheSimulator()) GTEST_SKIP() << kOwnAllocator;
    const std::vector<ExportCase> cases = {
        {"Inp32",
         [](const LoadedSimulator &s, char *, int) {
             return static_cast<long long>(s.function<PortReadFn>("Inp32")(0x379));
         },
         0x7F, nullptr},
        {"Out32",
         [](const LoadedSimulator &s, char *, int) {
             s.function<PortWriteFn>("Out32")(0x378, 0x04);
             return 0LL;
         },
         0, nullptr},
        {"pexuport_discard_reads",
         [](const LoadedSimulator &s, char *, int) {
             s.function<PortDiscardReadsFn>("pexuport_discard_reads")(0x379, 3);
             return 0LL;
         },
         0, nullptr},
        {"IsInpOutDriverOpen",
         [](const LoadedSimulator &s, char *, int) {
             return static_cast<long long>(s.function<DriverOpenFn>("IsInpOutDriverOpen")());
         },
         0, nullptr},
        {"pexuport_diagnose",
         [](const LoadedSimulator &s, char *text, int size) {
             return static_cast<long long>(s.function<PortDiagnoseFn>("pexuport_diagnose")(text, size));
         },
         1, "pexusim: "},
        {"pexusim_reload",
         [](const LoadedSimulator &s, char *, int) {
             return static_cast<long long>(s.function<decltype(&pexusim_reload)>("pexusim_reload")());
         },
         0, nullptr},
        {"pexusim_check_config",
         [](const LoadedSimulator &s, char *text, int size) {
             return static_cast<long long>(
                 s.function<decltype(&pexusim_check_config)>("pexusim_check_config")(nullptr, text, size));
         },
         1, "pexusim: the description could not be checked"},
        {"pexusim_summary",
         [](const LoadedSimulator &s, char *text, int size) {
             return s.function<decltype(&pexusim_summary)>("pexusim_summary")(text, size) > 0 ? 0LL : -1LL;
         },
         0, "pexusim: 0 frames"},
        {"pexusim_counter",
         [](const LoadedSimulator &s, char *, int) {
             return s.function<decltype(&pexusim_counter)>("pexusim_counter")(PEXUSIM_FRAMES);
         },
         0, nullptr},
        {"pexusim_port",
         [](const LoadedSimulator &s, char *, int) {
             return static_cast<long long>(s.function<decltype(&pexusim_port)>("pexusim_port")());
         },
         -1, nullptr},
    };
    for (const ExportCase &c : cases) {
        LoadedSimulator simulator; // fresh: the first call loads the bus
        char text[512] = "untouched";
        long long answer = -2;
        int refused = 0;
        ::testing::internal::CaptureStderr();
        {
            FailingAllocations failing;
            answer = c.call(simulator, text, sizeof text);
            refused = FailingAllocations::refused();
        }
        ::testing::internal::GetCapturedStderr();
        EXPECT_GT(refused, 0) << c.what << ": no allocation was refused";
        EXPECT_EQ(answer, c.failure) << c.what;
        if (c.text != nullptr) {
            EXPECT_EQ(std::string(text).rfind(c.text, 0), 0u) << c.what << ": " << text;
        }
    }
}

} // namespace
