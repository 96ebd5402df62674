// The device block's stages (DTN, endpoint defaults, settings, restore) as
// the device on the bus and the console see them.
#include "block_harness.h"

#include <functional>

using namespace pexu_test;

namespace {

using Writes = std::vector<std::pair<int, int>>;

constexpr const char *kInitLine = "PEXU-IO-Init: Port 888, CS1, Device 5\n";
constexpr const char *kEndLine = "PEXU-IO-End: Port 888, CS1, Device 5\n";
#define DETAIL "              "

void setSetting(std::vector<int> &ipar, int address, int value) {
    ipar[kDeviceFirstSetting + address - 16] = value;
}
void setDefault(std::vector<int> &ipar, int endpoint, int value) {
    ipar[kDeviceFirstEndpointDefault + endpoint - 2] = value;
}

// Endpoint writes of the frames in [from, to) of the device's log.
Writes slice(const Writes &all, std::size_t from, std::size_t to) {
    return Writes(all.begin() + static_cast<std::ptrdiff_t>(from),
                  all.begin() + static_cast<std::ptrdiff_t>(to));
}

TEST_F(BlockTest, FullRunBringsTheDeviceUpAndRestoresItsDefaults) {
    TestBlock block(quietDeviceParameters());
    block.ipar[kDeviceDtn] = 3;
    setSetting(block.ipar, 16, 10);
    setSetting(block.ipar, 18, 300); // only the low byte travels: 44
    setSetting(block.ipar, 23, 255);
    const int defaults[13] = {0, 100, -1, 4096, 65535, 70000, -1, -1, -1, -1, -1, -1, 1};
    for (int e = 2; e <= 14; ++e) setDefault(block.ipar, e, defaults[e - 2]);
    const Writes expectedDefaults = {{2, 0}, {3, 100}, {5, 4096}, {6, 65535}, {7, 70000 & 0xFFFF}, {14, 1}};

    const std::string initConsole = dev(block, {4});
    EXPECT_EQ(initConsole, std::string(kInitLine) + DETAIL "DTN 3\n" DETAIL
                                                           "Default Endpointvalues initialized.\n" DETAIL
                                                           "Settings initialized.\n");
    EXPECT_EQ(PEXU_IsOpen(), 1);
    EXPECT_EQ(device.configWrites, (Writes{{0, 3}, {16, 10}, {18, 44}, {23, 255}, {2, 1}}));
    EXPECT_EQ(device.endpointFrames, expectedDefaults);

    const std::size_t afterInit = device.endpointFrames.size();
    const std::string runConsole = dev(block, {6, 1, 2, 1, 2});
    const std::string endConsole = dev(block, {5});
    EXPECT_EQ(runConsole, "");
    EXPECT_EQ(endConsole, std::string(kEndLine) + DETAIL "Default Endpointvalues restored.\n");
    // The same thirteen entries to the same device; DTN and settings not again.
    EXPECT_EQ(slice(device.endpointFrames, afterInit, device.endpointFrames.size()), expectedDefaults);
    EXPECT_EQ(device.configWrites.size(), 5u);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    EXPECT_EQ(port.opens, 2); // bound at init, bound afresh at end
    EXPECT_EQ(port.closes, 2);
    EXPECT_EQ(block.workSlot, nullptr);
}

// ---- Stage lines ------------------------------------------------------------

struct StageCase {
    const char *what;
    std::function<void(std::vector<int> &ipar, BusDevice &device, FakePort &port)> setUp;
    std::string console; // init and end
    Writes configWrites;
};

// GoogleTest would print the case byte by byte, padding included.
void PrintTo(const StageCase &c, std::ostream *os) { *os << c.what; }

const StageCase kStageCases[] = {
    {"nothing to send", [](auto &, auto &, auto &) {}, std::string(kInitLine) + kEndLine, {}},
    {"all endpoint entries negative",
     [](auto &ipar, auto &, auto &) {
         ipar[kDeviceDtn] = 3;
         setSetting(ipar, 16, 1);
     },
     std::string(kInitLine) + DETAIL "DTN 3\n" DETAIL "Settings initialized.\n" + kEndLine,
     {{0, 3}, {16, 1}, {2, 1}}},
    {"DTN 0: endpoint defaults but no configuration traffic",
     [](auto &ipar, auto &, auto &) {
         for (int a = 16; a <= 23; ++a) setSetting(ipar, a, a - 16);
         setDefault(ipar, 2, 1);
     },
     std::string(kInitLine) + DETAIL "Default Endpointvalues initialized.\n" + kEndLine +
         DETAIL "Default Endpointvalues restored.\n",
     {}},
    {"DTN > 0 and all settings negative",
     [](auto &ipar, auto &, auto &) {
         ipar[kDeviceDtn] = 3;
         setDefault(ipar, 2, 0);
     },
     std::string(kInitLine) + DETAIL "DTN 3\n" DETAIL "Default Endpointvalues initialized.\n" + kEndLine +
         DETAIL "Default Endpointvalues restored.\n",
     {{0, 3}}},
    {"port library missing",
     [](auto &ipar, auto &, auto &port) {
         port.hasInp32 = false;
         ipar[kDeviceDtn] = 3;
         setSetting(ipar, 16, 1);
         setDefault(ipar, 2, 0);
     },
     std::string(kInitLine) +
         DETAIL "DTN 3 ...Error\n" DETAIL "Default Endpointvalues initializing ... Error\n" DETAIL
                "Settings initializing ... Error\n" +
         kEndLine + DETAIL "Default Endpointvalues restoring ... Error\n",
     {}},
    {"no device answers on the block's address",
     [](auto &ipar, auto &device, auto &) {
         device.address = 6;
         ipar[kDeviceDtn] = 3;
         setDefault(ipar, 2, 0);
     },
     std::string(kInitLine) +
         DETAIL "DTN 3 ...Error\n" DETAIL "Default Endpointvalues initializing ... Error\n" + kEndLine +
         DETAIL "Default Endpointvalues restoring ... Error\n",
     {}},
    {"DTN never acknowledged, settings taken",
     [](auto &ipar, auto &device, auto &) {
         device.unacknowledged = {0};
         ipar[kDeviceDtn] = 3;
         setSetting(ipar, 17, 2);
     },
     std::string(kInitLine) + DETAIL "DTN 3 ...Error\n" DETAIL "Settings initialized.\n" + kEndLine,
     {{0, 3}, {17, 2}, {2, 1}}},
    {"one setting never acknowledged",
     [](auto &ipar, auto &device, auto &) {
         device.unacknowledged = {17};
         ipar[kDeviceDtn] = 3;
         setSetting(ipar, 16, 1);
         setSetting(ipar, 17, 2);
     },
     std::string(kInitLine) + DETAIL "DTN 3\n" DETAIL "Settings initializing ... Error\n" + kEndLine,
     {{0, 3}, {16, 1}, {17, 2}, {2, 1}}},
    {"taking over the settings never acknowledged",
     [](auto &ipar, auto &device, auto &) {
         device.unacknowledged = {2};
         ipar[kDeviceDtn] = 3;
         setSetting(ipar, 20, 9);
     },
     std::string(kInitLine) + DETAIL "DTN 3\n" DETAIL "Settings initializing ... Error\n" + kEndLine,
     {{0, 3}, {20, 9}, {2, 1}}},
    {"any reply byte but a failure counts as success",
     [](auto &ipar, auto &device, auto &) {
         device.replyByte = 0xFE;
         ipar[kDeviceDtn] = 200;
         setSetting(ipar, 16, 0);
     },
     std::string(kInitLine) + DETAIL "DTN 200\n" DETAIL "Settings initialized.\n" + kEndLine,
     {{0, 200}, {16, 0}, {2, 1}}},
    {"a failing endpoint write",
     [](auto &ipar, auto &device, auto &) {
         device.failingEndpoints = {4};
         setDefault(ipar, 2, 0);
         setDefault(ipar, 4, 0);
     },
     std::string(kInitLine) + DETAIL "Default Endpointvalues initializing ... Error\n" + kEndLine +
         DETAIL "Default Endpointvalues restoring ... Error\n",
     {}},
    {"a value the device returns is no failure",
     [](auto &ipar, auto &device, auto &) {
         device.endpointValues[3] = 7;
         setDefault(ipar, 3, 0);
     },
     std::string(kInitLine) + DETAIL "Default Endpointvalues initialized.\n" + kEndLine +
         DETAIL "Default Endpointvalues restored.\n",
     {}},
    {"a failure beside a returned 1 is still a failure",
     [](auto &ipar, auto &device, auto &) {
         device.failingEndpoints = {2};
         device.endpointValues[3] = 1;
         setDefault(ipar, 2, 10);
         setDefault(ipar, 3, 20);
     },
     std::string(kInitLine) + DETAIL "Default Endpointvalues initializing ... Error\n" + kEndLine +
         DETAIL "Default Endpointvalues restoring ... Error\n",
     {}},
};

class DeviceStages : public BlockTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(DeviceStages, ConsoleLinesAndConfigurationTraffic) {
    const StageCase &c = GetParam();
    TestBlock block(quietDeviceParameters());
    c.setUp(block.ipar, device, port);
    EXPECT_EQ(dev(block, {4, 6, 1, 2, 5}), c.console);
    EXPECT_EQ(device.configWrites, c.configWrites);
    if (block.ipar[kDeviceDtn] <= 0) { // no DTN: no configuration traffic at all
        for (const SeenFrame &f : port.frames) ASSERT_GE(f.endpoint, 2) << "configuration endpoint touched";
    }
    EXPECT_EQ(PEXU_IsOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DeviceStages, ::testing::ValuesIn(kStageCases), NameFromWhat());

// ---- Several blocks ---------------------------------------------------------

TEST_F(BlockTest, EachDeviceBlockRebindsForItsOwnRestore) {
    TestBlock first(quietDeviceParameters());
    TestBlock second(quietDeviceParameters());
    second.ipar[pexu::kIparInstance] = 2;
    for (TestBlock *b : {&first, &second}) setDefault(b->ipar, 2, 0);
    TestBlock reader(endpointParameters(9, 0));

    dev(first, {4});
    dev(second, {4});
    ep(reader, {4});
    EXPECT_EQ(ep(reader, {1}), "");
    EXPECT_EQ(dev(first, {5}), std::string(kEndLine) + DETAIL "Default Endpointvalues restored.\n");
    EXPECT_EQ(PEXU_IsOpen(), 0); // released for every block
    EXPECT_EQ(ep(reader, {1}), "PEXU-IO-Error: Device 5, EP 9\n");
    EXPECT_EQ(dev(second, {5}), std::string(kEndLine) + DETAIL "Default Endpointvalues restored.\n");
    EXPECT_EQ(PEXU_IsOpen(), 0);
    ep(reader, {5});
}

} // namespace
