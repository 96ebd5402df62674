// The real stack on this machine as it is: the core's real loader binds the
// real libpexuport.so as its default (no PEXU_PORT_LIBRARY) against the real
// kernel. Where there is no reachable parallel port (the build machines),
// binding must fail cleanly and the diagnosis must say why.
#define PEXU_NO_SCICOS
#include "pexu.h"

#include "module_state.h"

#include "loader.h"
#include "pexuport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// The platform's loader, with a record of what it was asked and gave.
struct Record {
    int defaultOpens = 0;
    void *defaultHandle = nullptr;
    int closes = 0;
    bool sawDriverCheck = false;
} record;

void *recordOpenNamed(const char *name) {
    ++record.defaultOpens;
    record.defaultHandle = pexu::platformLoader().openNamed(name);
    return record.defaultHandle;
}
std::size_t recordCandidates(pexu::LibraryName *out, std::size_t max) {
    return pexu::platformLoader().defaultCandidates(out, max);
}
void recordLastError(char *out, std::size_t size) { pexu::platformLoader().lastError(out, size); }
void recordPathOf(void *handle, char *out, std::size_t size) {
    pexu::platformLoader().pathOf(handle, out, size);
}
void *recordSymbol(void *handle, const char *name) {
    if (std::string(name) == PEXU_PORT_DRIVER_OPEN_SYMBOL) record.sawDriverCheck = true;
    return pexu::platformLoader().symbol(handle, name);
}
void recordClose(void *handle) {
    ++record.closes;
    pexu::platformLoader().close(handle);
}
constexpr pexu::Loader kRecordingLoader = {recordCandidates, recordOpenNamed, recordLastError,
                                           recordPathOf,     recordSymbol,    recordClose};

class ThisMachine : public ::testing::Test {
protected:
    std::string diagnosis;
    void SetUp() override {
        unsetenv("PEXU_PORT_LIBRARY");
        unsetenv("PEXU_PARPORT_DEVICE");
        void *backend = dlopen(PEXUPORT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(backend, nullptr) << dlerror();
        using Diagnose = int (*)(char *, int);
        auto diagnose = reinterpret_cast<Diagnose>(dlsym(backend, "pexuport_diagnose"));
        ASSERT_NE(diagnose, nullptr);
        char text[8192];
        const int problem = diagnose(text, sizeof text);
        diagnosis = text;
        dlclose(backend);
        if (problem == 0) GTEST_SKIP() << "this machine has a reachable parallel port:\n" << diagnosis;
    }
    void TearDown() override {
        PEXU_Close();
        pexu::replaceLoader(nullptr);
    }
};

TEST_F(ThisMachine, DefaultBackendLoadsButReportsNoPortSoBindingFailsCleanly) {
    pexu::replaceLoader(&kRecordingLoader);
    EXPECT_EQ(PEXU_Init(0x378), 0);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    // It was the backend that said no, not a missing file.
    EXPECT_EQ(record.defaultOpens, 1);
    EXPECT_NE(record.defaultHandle, nullptr) << "libpexuport.so not found beside the core";
    EXPECT_TRUE(record.sawDriverCheck);
    EXPECT_EQ(record.closes, 1);
    EXPECT_EQ(PEXU_Transaction(0x378, 1, 1, 2, 0, 0, 0), -1);
    EXPECT_EQ(PEXU_Init(0x378), 0); // and again, just as cleanly
    EXPECT_EQ(PEXU_IsOpen(), 0);
}

TEST_F(ThisMachine, DiagnosisSaysWhyAndTheUnboundPortFunctionsAreHarmless) {
    EXPECT_NE(diagnosis.find("Parallel ports the kernel lists"), std::string::npos) << diagnosis;
    EXPECT_NE(diagnosis.find("problem:"), std::string::npos) << diagnosis;
    EXPECT_NE(diagnosis.find("fix:"), std::string::npos) << diagnosis;
    EXPECT_NE(diagnosis.find("Result: no parallel port can be reached"), std::string::npos) << diagnosis;
    void *backend = dlopen(PEXUPORT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(backend, nullptr);
    auto driverOpen = reinterpret_cast<DriverOpenFn>(dlsym(backend, "IsInpOutDriverOpen"));
    auto read = reinterpret_cast<PortReadFn>(dlsym(backend, "Inp32"));
    auto write = reinterpret_cast<PortWriteFn>(dlsym(backend, "Out32"));
    ASSERT_TRUE(driverOpen && read && write);
    EXPECT_EQ(driverOpen(), 0);
    write(0x378, 0x55);
    EXPECT_EQ(read(0x379), 0x78); // a port with nothing attached
    dlclose(backend);
}

} // namespace
