// doctor against port-access libraries that are missing, incomplete,
// closed, or fine.
#include "pexu_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pexu_cli_test {
namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(Doctor, MissingLibraryIsNamedWithAFix) {
    PexuRunner pexu;
    const std::string missing = pexu.path("libnothing.so");
    pexu.setVariable("PEXU_PORT_LIBRARY", missing);
    const Result r = pexu.run({"doctor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "port-access library: " + missing + " (from PEXU_PORT_LIBRARY)")) << r.out;
    EXPECT_TRUE(contains(r.out, "loads:               no\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "problem: the port-access library " + missing + " does not load: ")) << r.out;
    EXPECT_TRUE(contains(r.out, "  fix: point PEXU_PORT_LIBRARY at an existing port-access library")) << r.out;
}

TEST(Doctor, LibraryWithoutOut32IsNamedWithAFix) {
    PexuRunner pexu;
    const std::string library = testPortLibrary("no_out32");
    pexu.setVariable("PEXU_PORT_LIBRARY", library);
    const Result r = pexu.run({"doctor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "loads:               yes, " + library)) << r.out;
    EXPECT_TRUE(contains(r.out, "functions:           Inp32 yes, Out32 no, IsInpOutDriverOpen yes")) << r.out;
    EXPECT_TRUE(contains(r.out, "problem: " + library + " does not export Out32\n"
                                "  fix: use a port-access library that exports Inp32 and Out32")) << r.out;
    EXPECT_FALSE(contains(r.out, "does not export Inp32")) << r.out;

    const Result json = pexu.run({"doctor", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(contains(json.out, "\"ok\":false")) << json.out;
    EXPECT_TRUE(contains(json.out, "\"functions\":{\"Inp32\":true,\"Out32\":false,\"IsInpOutDriverOpen\":true}"))
        << json.out;
    EXPECT_TRUE(contains(json.out, "\"bound\":false")) << json.out;
}

TEST(Doctor, ClosedDriverIsNamedWithAFix) {
    PexuRunner pexu;
    pexu.setVariable("PEXU_PORT_LIBRARY", testPortLibrary("driver_closed"));
    const Result r = pexu.run({"doctor"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "driver open:         no\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "reports the driver closed\n  fix: ")) << r.out;
}

TEST(Doctor, SimulatedBusHasNoProblem) {
    PexuRunner pexu;
    const Result r = pexu.run({"doctor"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "libpexu binds it:    yes\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "no problem found\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "problem:")) << r.out;
}

// The hardware backend beside libpexu is the default; whatever this
// machine's ports allow, its own diagnosis is shown and decides the status.
TEST(Doctor, DefaultHardwareBackendGivesItsDiagnosis) {
    const std::string backend = binaryFolder() + "/libpexuport.so";
    if (!std::filesystem::exists(backend)) GTEST_SKIP() << "no hardware backend built";
    PexuRunner pexu;
    pexu.unsetVariable("PEXU_PORT_LIBRARY");
    const Result r = pexu.run({"doctor"});
    EXPECT_TRUE(contains(r.out, "(platform default)")) << r.out;
    EXPECT_TRUE(contains(r.out, "loads:               yes, " + backend)) << r.out;
    EXPECT_TRUE(contains(r.out, "hardware backend diagnosis:\n  ")) << r.out;
    EXPECT_EQ(r.status == 1, contains(r.out, "problem: ")) << r.out;
}

} // namespace
} // namespace pexu_cli_test
