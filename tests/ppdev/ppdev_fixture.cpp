#include "ppdev_fixture.h"

#include "pexuport.h"
#include "ports_in_use.h"

#include "module_state.h"
#include "pexu.h"

#include "loader.h"
#include "loader_stubs.h"

#include <cstdlib>
#include <cstring>

namespace ppdev_test {
namespace {

int backendToken;

void *openBackendNamed(const char *) { return &backendToken; }
void *backendSymbol(void *, const char *name) {
    if (std::strcmp(name, PEXU_PORT_READ_SYMBOL) == 0) return reinterpret_cast<void *>(&Inp32);
    if (std::strcmp(name, PEXU_PORT_WRITE_SYMBOL) == 0) return reinterpret_cast<void *>(&Out32);
    if (std::strcmp(name, PEXU_PORT_DRIVER_OPEN_SYMBOL) == 0)
        return reinterpret_cast<void *>(&IsInpOutDriverOpen);
    return nullptr;
}
void releaseBackend(void *) { pexuport::releaseAllPorts(); }

constexpr pexu::Loader kBackendLoader = {pexu_test::oneCandidate, openBackendNamed, pexu_test::noText,
                                         pexu_test::noPath,       backendSymbol,    releaseBackend};

} // namespace

void PpdevTest::SetUp() { unsetenv(pexuport::kDeviceVariable); }

void PpdevTest::TearDown() {
    PEXU_Close();
    pexu::replaceLoader(nullptr);
    unsetenv(pexuport::kDeviceVariable);
    pexuport::releaseAllPorts();
    EXPECT_EQ(kernel.openDescriptors(), 0) << "the backend left a device open";
}

void PpdevTest::bindCoreToBackend() { pexu::replaceLoader(&kBackendLoader); }

std::string PpdevTest::diagnosis(int *result) {
    char text[8192];
    const int code = pexuport_diagnose(text, sizeof text);
    if (result) *result = code;
    return text;
}

void PpdevTest::nameDevice(const std::string &path) { setenv(pexuport::kDeviceVariable, path.c_str(), 1); }

::testing::AssertionResult containsAll(const std::string &text, const std::vector<std::string> &pieces) {
    for (const std::string &piece : pieces)
        if (text.find(piece) == std::string::npos)
            return ::testing::AssertionFailure() << "missing \"" << piece << "\" in:\n" << text;
    return ::testing::AssertionSuccess();
}

} // namespace ppdev_test
