// Which kernel port an address reaches, which addresses are refused, and
// how long a port stays claimed.
#include "ppdev_fixture.h"

#include "pexuport.h"
#include "ports_in_use.h"

#include <dlfcn.h>

namespace ppdev_test {
namespace {

class Addresses : public PpdevTest {
protected:
    void SetUp() override {
        PpdevTest::SetUp();
        kernel.addPort(0, 0x378);
        kernel.addPort(1, 0x278);
        kernel.addPort(2, 0xD010); // a PCI card: above 0x7FFF, a negative short
    }
};

TEST_F(Addresses, EachAddressReachesThePortWithThatBase) {
    struct Case {
        const char *what;
        bool write;
        unsigned address;
        Log calls;
    };
    const Case cases[] = {
        {"data of parport1",
         true,
         0x278,
         {"open parport1", "PPEXCL parport1", "PPCLAIM parport1", "PPWDATA parport1 0x5a"}},
        {"status of parport1",
         false,
         0x279,
         {"open parport1", "PPEXCL parport1", "PPCLAIM parport1", "PPRSTATUS parport1 0x78"}},
        {"data of parport0",
         true,
         0x378,
         {"open parport0", "PPEXCL parport0", "PPCLAIM parport0", "PPWDATA parport0 0x5a"}},
        {"status above 0x7FFF",
         false,
         0xD011,
         {"open parport2", "PPEXCL parport2", "PPCLAIM parport2", "PPRSTATUS parport2 0x78"}},
    };
    for (const Case &c : cases) {
        kernel.log.clear();
        const short address = static_cast<short>(c.address);
        if (c.write)
            Out32(address, 0x5A);
        else
            EXPECT_EQ(Inp32(address), 0x78) << c.what;
        EXPECT_EQ(kernel.log, c.calls) << c.what;
        pexuport::releaseAllPorts();
    }
}

TEST_F(Addresses, OtherAddressesAreRefusedWithoutTouchingTheKernel) {
    struct Case {
        const char *what;
        bool write;
        unsigned address;
    };
    const Case cases[] = {
        {"writing the status register", true, 0x379},   {"reading the data register", false, 0x378},
        {"reading the control register", false, 0x37A}, {"writing the control register", true, 0x37A},
        {"an address with no port", true, 0x3BC},       {"reading next to no port", false, 0x3BD},
    };
    for (const Case &c : cases) {
        const short address = static_cast<short>(c.address);
        if (c.write)
            Out32(address, 0xFF);
        else
            EXPECT_EQ(Inp32(address), 0x78) << c.what; // as a port with nothing on it
        EXPECT_EQ(kernel.log, Log{}) << c.what;
    }
}

TEST_F(Addresses, ManyRefusedAddressesDoNotCrowdOutARealPort) {
    Out32(0x278, 0); // claimed first, kept throughout
    for (unsigned address = 0x100; address < 0x140; ++address) Inp32(static_cast<short>(address));
    kernel.log.clear();
    Out32(0x378, 0x01);
    Out32(0x278, 0x02);
    EXPECT_EQ(kernel.log, (Log{"open parport0", "PPEXCL parport0", "PPCLAIM parport0",
                               "PPWDATA parport0 0x01", "PPWDATA parport1 0x02"}));
}

TEST_F(Addresses, PortStaysClaimedUntilUnloadThenIsClaimedAfresh) {
    for (int i = 0; i < 3; ++i) {
        Out32(0x378, static_cast<short>(i));
        Inp32(0x379);
    }
    const Log claimedOnce = {"open parport0", "PPEXCL parport0", "PPCLAIM parport0"};
    EXPECT_EQ(kernel.controlCalls(), claimedOnce);
    EXPECT_EQ(kernel.openDescriptors(), 1);

    pexuport::releaseAllPorts(); // what unloading the library does
    EXPECT_EQ(kernel.openDescriptors(), 0);
    Out32(0x378, 0);
    const Log claimedAgain = {"open parport0",  "PPEXCL parport0", "PPCLAIM parport0", "PPRELEASE parport0",
                              "close parport0", "open parport0",   "PPEXCL parport0",  "PPCLAIM parport0"};
    EXPECT_EQ(kernel.controlCalls(), claimedAgain);
}

TEST_F(Addresses, UnreachablePortIsTriedOnceThenReadsIdleAndIgnoresWrites) {
    kernel.nodes["parport0"].openError = EACCES;
    for (int i = 0; i < 5; ++i) {
        Out32(0x378, 0x12);
        EXPECT_EQ(Inp32(0x379), 0x78);
    }
    EXPECT_EQ(kernel.log, (Log{"open parport0 -> EACCES"}));
}

TEST_F(Addresses, FailingRegisterAccessOnAClaimedPortReadsIdle) {
    Out32(0x378, 0);
    kernel.nodes["parport0"].ioError = EIO; // an adapter pulled out, say
    kernel.status = 0x00;
    EXPECT_EQ(Inp32(0x379), 0x78);
    Out32(0x378, 0x10); // ignored, no crash
    EXPECT_EQ(kernel.log.back(), "PPWDATA parport0 0x10 -> EIO");
}

TEST_F(Addresses, LibraryUnloadsOnDlcloseSoThePortIsReleased) {
    // A library holding a unique symbol stays loaded after dlclose, and its
    // destructor (which releases the port) never runs.
    const std::string path = std::string(PEXUPORT_LIBRARY_PATH);
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    dlclose(handle);
    void *still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << path << " stays loaded after dlclose";
    if (still) dlclose(still);
}

} // namespace
} // namespace ppdev_test
