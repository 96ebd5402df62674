// <windows.h> comes before Scilab's scicos_block4.h (through fake_port.h):
// that header's GetState() macro breaks the COM declarations in <windows.h>.
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include "binding_scenarios.h"
#include "fake_port.h"
#include "temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace pexu_test;

namespace {

// ---- Binding checks through a fake loader table -------------------------

TEST_F(FakePortTest, BindsOnceAndPerformsOneIdleCycle) {
    EXPECT_EQ(PEXU_IsOpen(), 0);
    EXPECT_EQ(PEXU_Init(kPort), 1);
    EXPECT_EQ(PEXU_IsOpen(), 1);
    EXPECT_EQ(pexu::open, 1);
    const std::vector<PortAccess> idle = {{PortAccess::Write, kPort, 0x00},
                                          {PortAccess::Read, kPort + 1, statusForNibble(15)}};
    EXPECT_EQ(port.accesses, idle);
    EXPECT_EQ(PEXU_Init(kPort), 1); // bound: loads nothing, writes nothing
    EXPECT_EQ(port.opens, 1);
    EXPECT_EQ(port.accesses, idle);
}

TEST_F(FakePortTest, CloseReleasesOnceAndCloseAgainDoesNothing) {
    PEXU_Close(); // unbound: no effect
    EXPECT_EQ(port.closes, 0);
    bind();
    PEXU_Close();
    PEXU_Close();
    EXPECT_EQ(port.closes, 1);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    EXPECT_NE(pexu::hLib, nullptr); // only open is cleared
    EXPECT_EQ(PEXU_Init(kPort), 1); // close then init binds afresh
    EXPECT_EQ(port.opens, 2);
}

TEST_F(FakePortTest, IncompleteLibraryIsRefusedAndReleasedAtOnce) {
    struct Case {
        const char *name;
        bool inp, out;
        int driver;
    };
    for (const Case c : {Case{"no Inp32", false, true, -1}, Case{"no Out32", true, false, -1},
                         Case{"driver closed", true, true, 0}}) {
        port.hasInp32 = c.inp;
        port.hasOut32 = c.out;
        port.driverOpen = c.driver;
        port.opens = port.closes = 0;
        EXPECT_EQ(PEXU_Init(kPort), 0) << c.name;
        EXPECT_EQ(PEXU_IsOpen(), 0) << c.name;
        EXPECT_EQ(port.opens, 1) << c.name;
        EXPECT_EQ(port.closes, 1) << c.name;
        EXPECT_TRUE(port.accesses.empty()) << c.name;
        EXPECT_EQ(PEXU_Transaction(kPort, 1, 1, 2, 0, 0, 0), -1) << c.name;
    }
    port.hasInp32 = port.hasOut32 = true;
    port.driverOpen = 1; // a driver that reports open is accepted
    EXPECT_EQ(PEXU_Init(kPort), 1);
}

// ---- The platform's real loader ----------------------------------------

std::string testPortPath(const std::string &variant) {
#if defined(_WIN32)
    return std::string(TEST_PORT_DIR) + "/pexutestport_" + variant + ".dll";
#else
    return std::string(TEST_PORT_DIR) + "/pexutestport_" + variant + ".so";
#endif
}

// Set, also to the empty text (which Windows cannot hold apart from unset).
void setPortLibraryVariable(const char *value) {
#if defined(_WIN32)
    _putenv_s("PEXU_PORT_LIBRARY", value);
#else
    setenv("PEXU_PORT_LIBRARY", value, 1);
#endif
}

void unsetPortLibraryVariable() {
#if defined(_WIN32)
    _putenv_s("PEXU_PORT_LIBRARY", "");
#else
    unsetenv("PEXU_PORT_LIBRARY");
#endif
}

class RealLoading : public ::testing::Test {
protected:
    void TearDown() override {
        PEXU_Close();
        unsetPortLibraryVariable();
        pexu::replaceLoader(nullptr);
    }
    void usePortLibrary(const std::string &path) { setPortLibraryVariable(path.c_str()); }
    static bool isLoaded(const std::string &path) {
#if defined(_WIN32)
        return GetModuleHandleA(path.c_str()) != nullptr;
#else
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
#endif
    }
};

TEST_F(RealLoading, BindsTheNamedLibraryAndTalksThroughIt) {
    const std::string path = testPortPath("complete");
    usePortLibrary(path);
    ASSERT_EQ(PEXU_Init(888), 1);
    EXPECT_TRUE(isLoaded(path));
    // Idle lines read 15 in every nibble, which never matches this check.
    EXPECT_EQ(PEXU_Transaction(888, 1, 1, 2, 0, 0, 0), -1);
    using Counter = int (*)();
    auto writes = reinterpret_cast<Counter>(pexu::activeLoader().symbol(pexu::hLib, "test_port_writes"));
    ASSERT_NE(writes, nullptr);
    EXPECT_EQ(writes(), 1 + 3 * 16); // idle cycle and three frames
    PEXU_Close();
    EXPECT_FALSE(isLoaded(path));
}

// Found by its name and called with the port functions' convention (the
// 32-bit Windows build checks both): the waits of a cycle in one call.
TEST_F(RealLoading, TheBatchOfWaitingReadsIsBoundWhereTheLibraryHasIt) {
    usePortLibrary(testPortPath("batched"));
    ASSERT_EQ(PEXU_Init(888), 1);
    using Counter = int (*)();
    const auto counter = [](const char *name) {
        return reinterpret_cast<Counter>(pexu::activeLoader().symbol(pexu::hLib, name));
    };
    ASSERT_NE(counter("test_port_batches"), nullptr);
    const int readsBefore = counter("test_port_reads")();
    EXPECT_EQ(PEXU_ReadWrite(888, 0, 1, 1, 5), 15);
    EXPECT_EQ(PEXU_ReadWrite(888, 0, 1, 1, 700), 15);
    EXPECT_EQ(counter("test_port_batches")(), 2);
    EXPECT_EQ(counter("test_port_discarded")(), 705);
    EXPECT_EQ(counter("test_port_reads")() - readsBefore, 2); // the samples
}

TEST_F(RealLoading, MissingOrIncompleteLibrariesLeaveTheBindingClosed) {
    for (const std::string &path :
         {testPortPath("missing"), testPortPath("no_out32"), testPortPath("driver_closed")}) {
        usePortLibrary(path);
        EXPECT_EQ(PEXU_Init(888), 0) << path;
        EXPECT_EQ(PEXU_IsOpen(), 0) << path;
        EXPECT_FALSE(isLoaded(path)) << path << " still loaded";
    }
}

// The platform's loader with default candidates of the test's choosing:
// the driver_closed test port (it loads, but cannot be used), then the
// complete one.
std::size_t twoTestCandidates(pexu::LibraryName *out, std::size_t max) {
    std::size_t count = 0;
    for (const char *variant : {"driver_closed", "complete"})
        if (count < max)
            std::snprintf(out[count++].text, sizeof out[0].text, "%s", testPortPath(variant).c_str());
    return count;
}

const pexu::Loader &loaderWithTestCandidates() {
    static pexu::Loader loader = [] {
        pexu::Loader l = pexu::platformLoader();
        l.defaultCandidates = twoTestCandidates;
        return l;
    }();
    return loader;
}

std::string describeBinding(int &result);

TEST_F(RealLoading, EmptyVariableMeansThePlatformDefault) {
    pexu::replaceLoader(&loaderWithTestCandidates());
    for (bool set : {false, true}) {
        if (set)
            setPortLibraryVariable(""); // not dlopen(""), which would open the program itself
        else
            unsetPortLibraryVariable();
        int result = -1;
        const std::string text = describeBinding(result);
        EXPECT_EQ(text.rfind("port library: the platform default", 0), 0u) << text;
        EXPECT_NE(text.find("candidate 1: " + testPortPath("driver_closed") + ": loads"), std::string::npos)
            << text;
        // The first candidate that loads is the one a binding takes, usable
        // or not: the report ends there, and so does the binding.
        EXPECT_EQ(text.find("candidate 2"), std::string::npos) << text;
        EXPECT_NE(
            text.find("result: no binding: candidate 1 lacks a port function or reports its driver closed"),
            std::string::npos)
            << text;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(PEXU_Init(888), 0);
        EXPECT_FALSE(isLoaded(testPortPath("complete")));
    }
}

#if !defined(_WIN32)
// A port library in C++ may throw out of its C functions (on 32-bit
// Windows that aborts at the DLL border whatever the caller does): the core
// answers each call with its failure and lets no exception out.
TEST_F(RealLoading, AnExceptionFromThePortLibraryIsAFailure) {
    const std::string path = testPortPath("throwing");
    usePortLibrary(path);
    void *own = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr);
    const auto throwFromNowOn = reinterpret_cast<void (*)(int)>(dlsym(own, "test_port_throw"));
    ASSERT_NE(throwFromNowOn, nullptr);

    throwFromNowOn(1); // from its driver check: nothing bound
    EXPECT_EQ(PEXU_Init(888), 0);
    EXPECT_EQ(PEXU_IsOpen(), 0);
    int result = -1;
    const std::string text = describeBinding(result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("result: no binding"), std::string::npos) << text;
    EXPECT_NE(text.find("bound now: no\n"), std::string::npos) << text;

    throwFromNowOn(0);
    ASSERT_EQ(PEXU_Init(888), 1);
    throwFromNowOn(1); // from its Inp32: every bus function fails
    EXPECT_EQ(PEXU_ReadWrite(888, 0, 1, 0, 0), 0);
    EXPECT_EQ(PEXU_Transaction(888, 1, 1, 2, 0, 0, 0), -1);
    EXPECT_EQ(PEXU_ConfigTransaction(888, 1, 1, 16, 0, 0, 0), -1);
    EXPECT_EQ(PEXU_DeviceExists(888, 1, 1), -1);
    PEXU_Close();
    throwFromNowOn(0);
    dlclose(own);
    EXPECT_FALSE(isLoaded(path)) << "a failed binding or report kept the library loaded";
}
#endif

} // namespace

namespace {

std::string describeBinding(int &result) {
    char text[16384];
    result = PEXU_DescribeBinding(text, sizeof text);
    return text;
}

TEST_F(RealLoading, DescribeBindingGivesEachLibrarysReasonAndLeavesTheBindingAlone) {
    struct Case {
        const char *variant;
        int result;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"complete",
         1,
         {"candidate 1: ", ": loads", "Inp32 found, Out32 found, IsInpOutDriverOpen reports the driver open",
          "result: candidate 1 binds"}},
        {"no_out32", 0, {"Out32 missing", "result: no binding: candidate 1 lacks a port function"}},
        {"driver_closed", 0, {"reports the driver closed", "result: no binding: candidate 1"}},
#if !defined(_WIN32)
        {"missing",
         0,
         {": does not load: ", "cannot open shared object file", "result: no binding: no candidate loads"}},
#else
        {"missing", 0, {": does not load: error 126", "result: no binding: no candidate loads"}},
#endif
    };
    for (const Case &c : cases) {
        const std::string path = testPortPath(c.variant);
        usePortLibrary(path);
        int result = -1;
        const std::string text = describeBinding(result);
        EXPECT_EQ(result, c.result) << text;
        EXPECT_EQ(text.rfind("port library: " + path + ", named by PEXU_PORT_LIBRARY\n", 0), 0u) << text;
        for (const std::string &line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_NE(text.find("bound now: no\n"), std::string::npos) << text;
        EXPECT_EQ(PEXU_IsOpen(), 0) << c.variant;
        EXPECT_FALSE(isLoaded(path)) << c.variant << " left loaded";
    }
    // While bound, the description neither unbinds nor rebinds.
    usePortLibrary(testPortPath("complete"));
    ASSERT_EQ(PEXU_Init(888), 1);
    int result = -1;
    EXPECT_NE(describeBinding(result).find("bound now: yes\n"), std::string::npos);
    EXPECT_EQ(PEXU_IsOpen(), 1);
    EXPECT_TRUE(isLoaded(testPortPath("complete")));
}

TEST_F(RealLoading, DescribeBindingCutsToTheBufferAndAcceptsNone) {
    usePortLibrary(testPortPath("complete"));
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(PEXU_DescribeBinding(small, sizeof small), 1);
    EXPECT_STREQ(small, "port li");
    EXPECT_EQ(PEXU_DescribeBinding(nullptr, 0), 1);
}

} // namespace

namespace {

using pexu_test::linesOf;

// No name can break the report's lines: control characters in a library
// name, a loader's message or a path appear as \xHH.
TEST_F(RealLoading, DescribeBindingEscapesControlCharactersInNames) {
    const std::string missing = testPortPath("missing");
    usePortLibrary(missing + "\nresult: candidate 1 binds\r\t\x1b");
    const std::string shown = missing + "\\x0aresult: candidate 1 binds\\x0d\\x09\\x1b";
    int result = -1;
    const std::string text = describeBinding(result);
    EXPECT_EQ(result, 0);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "port library: " + shown + ", named by PEXU_PORT_LIBRARY");
    EXPECT_EQ(lines[1].rfind("  candidate 1: " + shown + ": does not load: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "result: no binding: no candidate loads");
    EXPECT_EQ(lines[3], "bound now: no");
    for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << text;

#if !defined(_WIN32)
    // A library that loads from a folder whose name holds a newline.
    const pexu_test::TempFolder temp;
    const std::string folder = temp.path().string();
    const std::string odd = folder + "/two\nlines";
    const std::string library = odd + "/pexutestport_complete.so";
    std::filesystem::create_directory(odd);
    std::filesystem::copy_file(testPortPath("complete"), library);
    usePortLibrary(library);
    const std::string loaded = describeBinding(result);
    EXPECT_EQ(result, 1);
    const std::string escaped = folder + "/two\\x0alines/pexutestport_complete.so";
    EXPECT_NE(loaded.find("  candidate 1: " + escaped + ": loads from " + escaped + "\n"), std::string::npos)
        << loaded;
    EXPECT_EQ(linesOf(loaded).size(), 5u) << loaded;
#endif
}

} // namespace
