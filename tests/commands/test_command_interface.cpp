// libpexucall's C interface as its header promises it, entry by entry: the
// status each returns, what it writes into the caller's text (nothing on
// success, never a byte past the buffer), arguments out of range refused
// with PEXU_CMD_USAGE before the bus is touched, job numbers it never gave
// out, and a binding it never made left alone.
#include "pexu_commands.h"
#include "temp_folder.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr int kPort = 888; // the simulated bus's built-in port
constexpr int kAll = PEXU_CMD_GIVEN(PEXU_CMD_PORT) | PEXU_CMD_GIVEN(PEXU_CMD_CS) |
                     PEXU_CMD_GIVEN(PEXU_CMD_SPEEDFACTOR) | PEXU_CMD_GIVEN(PEXU_CMD_PAUSEFACTOR);

// The built-in bus: device 1 on chip select 1, endpoint 2 a register that
// endpoint 3 loops back; no device 9.
class CommandInterface : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path()); // no settings file
        setenv("PEXU_PORT_LIBRARY", PEXUSIM_LIBRARY_PATH, 1);
        unsetenv("PEXU_SIM_CONFIG");
    }
    void TearDown() override {
        PEXU_CmdRelease();
        PEXU_Close();
        std::filesystem::current_path(previous_);
    }

private:
    pexu_test::TempFolder folder_;
    std::filesystem::path previous_;
};

using Entry = std::function<int(char *text, int size)>;

int transfer(int device, int endpoint, int value, char *text, int size) {
    int reply = -1;
    return PEXU_CmdTransfer(kAll, kPort, 1, 10, 50, 0, device, endpoint, value, &reply, text, size);
}
int config(int address, int value, char *text, int size) {
    int reply = -1;
    return PEXU_CmdConfig(kAll, kPort, 1, 10, 50, 0, 1, address, value, &reply, text, size);
}
int tuneStart(int device, int transactions, int maxSpeed, int maxPause, char *text, int size) {
    int job = 0;
    const int status = PEXU_CmdTuneStart(kAll, kPort, 1, 0, device, transactions, maxSpeed, maxPause, 1, 42,
                                         &job, text, size);
    PEXU_CmdTuneEnd(job);
    return status;
}
int watchStart(int device, int endpoint, int rateMilli, char *text, int size) {
    int job = 0;
    const int status =
        PEXU_CmdWatchStart(kAll, kPort, 1, 10, 50, 0, device, endpoint, rateMilli, &job, text, size);
    PEXU_CmdWatchEnd(job);
    return status;
}

constexpr int kUnknownJob = 987654;

struct Row {
    const char *entry;
    Entry call;
    int status;
    const char *text; // "" : the text must be empty; else a part of it
};

const Row kRows[] = {
    // Success, and the text emptied.
    {"ParseArgument",
     [](char *t, int s) {
         int v;
         return PEXU_CmdParseArgument(PEXU_CMD_DEVICE, "0xF", &v, t, s);
     },
     PEXU_CMD_OK, ""},
    {"ParseRate",
     [](char *t, int s) {
         int r;
         return PEXU_CmdParseRate("20", &r, t, s);
     },
     PEXU_CMD_OK, ""},
    {"ResolveLink",
     [](char *t, int s) {
         int link[4];
         return PEXU_CmdResolveLink(0, 0, 0, 0, 0, 0, link, t, s);
     },
     PEXU_CMD_OK, ""},
    {"Bind", [](char *t, int s) { return PEXU_CmdBind(kPort, t, s); }, PEXU_CMD_OK, ""},
    {"BindingProblem", [](char *t, int s) { return PEXU_CmdBindingProblem(t, s); }, 0, ""},
    {"Scan",
     [](char *t, int s) {
         int probed = 0, present[48];
         return PEXU_CmdScan(0, 0, 0, 0, &probed, present, t, s);
     },
     PEXU_CMD_OK, ""},
    {"Transfer", [](char *t, int s) { return transfer(1, 2, 4660, t, s); }, PEXU_CMD_OK, ""},
    {"WatchStart", [](char *t, int s) { return watchStart(1, 3, 20000, t, s); }, PEXU_CMD_OK, ""},
    {"TuneStart (its heading)", [](char *t, int s) { return tuneStart(1, 5, 3, 3, t, s); }, PEXU_CMD_OK,
     "tuning device 1 on chip select 1 at port 0x0378: 5 echo transactions per try, seed 42"},
    // Refused as typed by a user.
    {"ParseArgument 16",
     [](char *t, int s) {
         int v;
         return PEXU_CmdParseArgument(PEXU_CMD_DEVICE, "16", &v, t, s);
     },
     PEXU_CMD_USAGE, "16 is outside 0 to 15"},
    {"ParseRate 2000",
     [](char *t, int s) {
         int r;
         return PEXU_CmdParseRate("2000", &r, t, s);
     },
     PEXU_CMD_USAGE, "2000 is outside 0.01 to 1000 readings per second"},
    {"ResolveLink cs 4",
     [](char *t, int s) {
         int link[4];
         return PEXU_CmdResolveLink(PEXU_CMD_GIVEN(PEXU_CMD_CS), 0, 4, 0, 0, 0, link, t, s);
     },
     PEXU_CMD_USAGE, "4 is outside 1 to 3"},
    // Refused at the C boundary: numbers no user typed.
    {"Transfer device 16", [](char *t, int s) { return transfer(16, 2, 0, t, s); }, PEXU_CMD_USAGE,
     "device: 16 is outside 0 to 15"},
    {"Transfer endpoint -1", [](char *t, int s) { return transfer(1, -1, 0, t, s); }, PEXU_CMD_USAGE,
     "endpoint: -1 is outside 0 to 15"},
    {"Transfer value 65536", [](char *t, int s) { return transfer(1, 2, 65536, t, s); }, PEXU_CMD_USAGE,
     "value: 65536 is outside 0 to 65535"},
    {"Config address 1000, value -5", [](char *t, int s) { return config(1000, -5, t, s); }, PEXU_CMD_USAGE,
     "address: 1000 is outside 0 to 254"},
    {"Config value 256", [](char *t, int s) { return config(16, 256, t, s); }, PEXU_CMD_USAGE,
     "value: 256 is outside 0 to 255"},
    {"TuneStart device 99, transactions -5", [](char *t, int s) { return tuneStart(99, -5, 3, 3, t, s); },
     PEXU_CMD_USAGE, "device: 99 is outside 0 to 15"},
    {"TuneStart transactions INT_MAX", [](char *t, int s) { return tuneStart(1, INT_MAX, 3, 3, t, s); },
     PEXU_CMD_USAGE, "transactions: 2147483647 is outside 1 to 1000000"},
    {"TuneStart max pausefactor -1", [](char *t, int s) { return tuneStart(1, 5, 3, -1, t, s); },
     PEXU_CMD_USAGE, "max pausefactor: -1 is outside"},
    {"WatchStart device 99", [](char *t, int s) { return watchStart(99, 3, 20000, t, s); }, PEXU_CMD_USAGE,
     "device: 99 is outside 0 to 15"},
    {"WatchStart rate 5", [](char *t, int s) { return watchStart(1, 3, 5, t, s); }, PEXU_CMD_USAGE,
     "the rate is outside 0.01 to 1000 readings per second"},
    // The device fails.
    {"Transfer to device 9", [](char *t, int s) { return transfer(9, 2, 0, t, s); }, PEXU_CMD_FAILED,
     "device 9 on chip select 1 at port 0x0378 gave no valid frame for endpoint 2 in three attempts"},
    // Job numbers never given out.
    {"TuneResult",
     [](char *t, int s) {
         int r[3];
         return PEXU_CmdTuneResult(kUnknownJob, r, t, s);
     },
     PEXU_CMD_USAGE, "no such tuning or watch"},
    {"TuneWrite", [](char *t, int s) { return PEXU_CmdTuneWrite(kUnknownJob, t, s); }, PEXU_CMD_USAGE,
     "no such tuning or watch"},
    {"WatchSummary",
     [](char *t, int s) {
         int c[3];
         return PEXU_CmdWatchSummary(kUnknownJob, c, t, s);
     },
     PEXU_CMD_USAGE, "no such tuning or watch"},
    {"TuneStep",
     [](char *t, int s) {
         int timing[6];
         return PEXU_CmdTuneStep(kUnknownJob, 10, timing, t, s);
     },
     PEXU_CMD_TUNE_OVER, ""},
};

TEST_F(CommandInterface, EachEntryAnswersWithItsStatusAndText) {
    for (const Row &row : kRows) {
        char text[512];
        std::strcpy(text, "left from before");
        EXPECT_EQ(row.call(text, sizeof text), row.status) << row.entry << ": " << text;
        if (*row.text == '\0')
            EXPECT_STREQ(text, "") << row.entry;
        else
            EXPECT_NE(std::strstr(text, row.text), nullptr) << row.entry << ": " << text;
        PEXU_CmdRelease();
    }
}

// A text longer than the buffer is cut to size - 1 bytes and NUL-terminated
// inside it; the byte after the buffer stays as it was.
TEST_F(CommandInterface, ATextNeverRunsPastTheBuffer) {
    for (const Row &row : kRows) {
        if (std::strlen(row.text) < 8) continue;
        char whole[512];
        row.call(whole, sizeof whole);
        PEXU_CmdRelease();
        char buffer[9];
        std::memset(buffer, 'x', sizeof buffer);
        buffer[8] = '#';
        row.call(buffer, 8);
        EXPECT_EQ(buffer[8], '#') << row.entry << " wrote past its 8 bytes";
        EXPECT_EQ(std::strlen(buffer), 7u) << row.entry;
        EXPECT_EQ(std::string(buffer), std::string(whole).substr(0, 7)) << row.entry;
        PEXU_CmdRelease();
    }
}

TEST_F(CommandInterface, ARefusedArgumentNeverReachesTheBus) {
    char text[256];
    ASSERT_EQ(transfer(1, 2, 4660, text, sizeof text), PEXU_CMD_OK) << text;
    EXPECT_EQ(config(1000, -5, text, sizeof text), PEXU_CMD_USAGE);
    EXPECT_EQ(transfer(1, 2, -1, text, sizeof text), PEXU_CMD_USAGE);
    int reply = -1;
    ASSERT_EQ(PEXU_CmdTransfer(kAll, kPort, 1, 10, 50, 0, 1, 3, 0, &reply, text, sizeof text), PEXU_CMD_OK);
    EXPECT_EQ(reply, 4660) << "a refused write reached the register";
    EXPECT_EQ(PEXU_CmdWatchSample(kUnknownJob, 4, 0, nullptr, nullptr), 0);
}

// The commands hold a binding of their own only: one closed elsewhere is
// bound again, and another caller's is neither used nor released.
TEST_F(CommandInterface, ABindingIsTheCommandsOwnOrNone) {
    char text[512];
    ASSERT_EQ(PEXU_CmdBind(kPort, text, sizeof text), PEXU_CMD_OK) << text;
    PEXU_Close(); // by someone else
    EXPECT_EQ(transfer(1, 2, 17, text, sizeof text), PEXU_CMD_OK) << text;
    EXPECT_EQ(PEXU_IsOpen(), 1);
    PEXU_CmdRelease();
    EXPECT_EQ(PEXU_IsOpen(), 0);

    ASSERT_EQ(PEXU_Init(kPort), 1); // another caller's binding
    EXPECT_EQ(transfer(1, 2, 17, text, sizeof text), PEXU_CMD_FAILED);
    EXPECT_NE(std::strstr(text, "bound by another caller"), nullptr) << text;
    PEXU_CmdRelease();
    EXPECT_EQ(PEXU_IsOpen(), 1) << "a release closed a binding the commands did not make";
}

// A tuning that found no timing writes nothing: its -1s never reach the
// settings file, whoever calls the write.
TEST_F(CommandInterface, AFailedTuningWritesNothing) {
    char text[512];
    int job = 0;
    ASSERT_EQ(PEXU_CmdTuneStart(kAll, kPort, 1, 0, 9, 5, 0, 0, 1, 42, &job, text, sizeof text), PEXU_CMD_OK)
        << text;
    int timing[6];
    while (PEXU_CmdTuneStep(job, 50, timing, text, sizeof text) != PEXU_CMD_TUNE_OVER) {
    }
    int result[3] = {0, 0, 0};
    EXPECT_EQ(PEXU_CmdTuneResult(job, result, text, sizeof text), PEXU_CMD_FAILED);
    EXPECT_EQ(result[0], -1);
    EXPECT_EQ(PEXU_CmdTuneWrite(job, text, sizeof text), PEXU_CMD_FAILED);
    EXPECT_NE(std::strstr(text, "no timing up to speedfactor 0"), nullptr) << text;
    PEXU_CmdTuneEnd(job);
    EXPECT_FALSE(std::filesystem::exists("pexusettings.conf"));
}

} // namespace
