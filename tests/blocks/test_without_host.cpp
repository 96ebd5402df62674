// libpexu loaded by a program that is not the simulator: nothing supplies
// scicos_malloc and scicos_free, yet the program links and runs, and a block
// called there says it got no memory and stays inert.
#include "console_capture.h"
#include "pexu.h"

#include <gtest/gtest.h>

namespace {

TEST(WithoutHost, BlocksStayInertAndTheBusFunctionsWork) {
    pexu_test::WorkingFolder folder;
    int ipar[] = {888, 1, 0, 0, 1, 5, 9, 0};
    void *workSlot = nullptr;
    double output = -7.0;
    void *outPorts[] = {&output};
    int outShape[] = {1, 1, SCSREAL_N}; // rows, columns, type
    scicos_block block{};
    block.nipar = 8;
    block.ipar = ipar;
    block.work = &workSlot;
    block.nout = 1;
    block.outsz = outShape;
    block.outptr = outPorts;

    pexu_test::ConsoleCapture console;
    for (int flag : {4, 1, 2, 5}) pexu_ep_fnc(&block, flag);
    EXPECT_EQ(console.finish(),
              "PEXU-IO-Error: Endpoint block got no memory from the host for its link settings\n");
    EXPECT_EQ(workSlot, nullptr);
    EXPECT_EQ(output, -7.0);
    EXPECT_EQ(PEXU_ReadConfigFile_Int("pexusettings.conf", "pexu_port", 42), 42);
}

} // namespace
