// The core's bus code running on the backend over the fake kernel: the
// exact kernel calls of a binding and one frame, and the raw status byte
// arriving unchanged at the core's bit mapping.
#include "ppdev_fixture.h"

#include "fake_port.h"
#include "pexuport.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

namespace ppdev_test {
namespace {

TEST_F(PpdevTest, BindingAndOneFrameMakeExactlyTheseKernelCalls) {
    kernel.addPort(0, kPort);
    pexu_test::FakePort device; // a device on the bus, answering 0xBEEF
    device.answer = [](int, int) { return pexu_test::Reply{0xBEEF, false}; };
    kernel.bus = &device;
    bindCoreToBackend();

    ASSERT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_Transaction(kPort, 1, 3, 5, 0x1234, 0, 0), 0xBEEF);
    PEXU_Close();

    // Status bytes are the raw register: 0x70 is nibble 15 (idle lines),
    // 0x50 is 0xB, 0x30 is 0xE, 0x20 is 6 (BUSY low reads as nibble bit 1).
    const Log expected = {// Binding: the driver check opens and lets go, the idle cycle
                          // claims the port for good.
                          "open parport0", "close parport0", "open parport0", "PPEXCL parport0",
                          "PPCLAIM parport0", "PPWDATA parport0 0x00", "PPRSTATUS parport0 0x70",
                          // Frame: select chip 1, device 3, endpoint 5, value 1 2 3 4, check 6.
                          "PPWDATA parport0 0x04", "PPRSTATUS parport0 0x70", "PPWDATA parport0 0x3c",
                          "PPWDATA parport0 0x34", "PPRSTATUS parport0 0x70", "PPWDATA parport0 0x5c",
                          "PPWDATA parport0 0x54", "PPRSTATUS parport0 0x70", "PPWDATA parport0 0x1c",
                          "PPWDATA parport0 0x14", "PPRSTATUS parport0 0x50", "PPWDATA parport0 0x2c",
                          "PPWDATA parport0 0x24", "PPRSTATUS parport0 0x30", "PPWDATA parport0 0x3c",
                          "PPWDATA parport0 0x34", "PPRSTATUS parport0 0x30", "PPWDATA parport0 0x4c",
                          "PPWDATA parport0 0x44", "PPRSTATUS parport0 0x70", "PPWDATA parport0 0x6c",
                          "PPWDATA parport0 0x64", "PPRSTATUS parport0 0x20", "PPWDATA parport0 0x00",
                          "PPRSTATUS parport0 0x70",
                          // Release with the library.
                          "PPRELEASE parport0", "close parport0"};
    EXPECT_EQ(kernel.log, expected);
    ASSERT_EQ(device.frames.size(), 1u);
    EXPECT_TRUE(device.frames[0].checkMatched);
}

TEST_F(PpdevTest, RawStatusByteReachesTheCoresMappingUnchanged) {
    kernel.addPort(0, kPort);
    bindCoreToBackend();
    ASSERT_EQ(PEXU_Init(kPort), 1);
    struct Case {
        std::uint8_t status;
        int nibble; // the core's mapping: bit 7 inverted, bits 6 5 4 to nibble bits 0 2 3
    };
    for (const Case c : {Case{0x00, 2}, Case{0xF0, 13}, Case{0x70, 15}, Case{0x80, 0}, Case{0x8F, 0},
                         Case{0x40, 3}, Case{0xC0, 1}}) {
        kernel.status = c.status;
        EXPECT_EQ(static_cast<std::uint8_t>(Inp32(kPort + 1)), c.status) << hex(c.status);
        EXPECT_EQ(PEXU_ReadWrite(kPort, 0, 0, 0, 0), c.nibble) << hex(c.status);
    }
}

} // namespace
} // namespace ppdev_test
