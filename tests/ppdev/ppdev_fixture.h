// Tests of the Linux backend against the fake kernel. The core's own
// objects are linked in and bound to the backend's exported functions
// through an in-process loader table, so a test runs the real bus code, the
// real backend and a fake only where the kernel would be.
#ifndef PEXU_TEST_PPDEV_FIXTURE_H
#define PEXU_TEST_PPDEV_FIXTURE_H

#include "fake_kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ppdev_test {

using Log = std::vector<std::string>;

class PpdevTest : public ::testing::Test {
protected:
    static constexpr int kPort = 0x378;
    FakeKernel kernel;

    void SetUp() override;
    void TearDown() override;

    // Let the core bind the backend as its port-access library; releasing
    // it releases the backend's ports, as dlclose would.
    void bindCoreToBackend();
    // The backend's diagnosis as a string, and its result.
    std::string diagnosis(int *result = nullptr);
    void nameDevice(const std::string &path);
};

// True when text contains every one of the pieces.
::testing::AssertionResult containsAll(const std::string &text, const std::vector<std::string> &pieces);

} // namespace ppdev_test

#endif /* PEXU_TEST_PPDEV_FIXTURE_H */
