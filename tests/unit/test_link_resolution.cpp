// The one resolution of the link settings under both policies: a block
// keeps the value in force and notes each value outside its range, a
// command refuses at the first; both take the instance key over the global
// one and what the user gave over both.
#include "link_resolution.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using pexu::InstanceColumn;
using pexu::OutOfRange;

struct Case {
    const char *what;
    const char *file;
    InstanceColumn column;
    int givenMask;
    OutOfRange policy;
    std::vector<int> settings;     // when nothing stops the resolution
    std::vector<std::string> keys; // of the values not taken ("" for a given one)
};

const Case kCases[] = {
    {"no file: the fallbacks", nullptr, InstanceColumn::Device, 0, OutOfRange::Refuse, {888, 1, 10, 50}, {}},
    {"global keys",
     "pexu_port=632\npexu_cs=2\n",
     InstanceColumn::None,
     0,
     OutOfRange::Refuse,
     {632, 2, 10, 50},
     {}},
    {"the device column over the global keys",
     "pexu_cs=2\npexu_cs3=3\npexu_cs_3=1\n",
     InstanceColumn::Device,
     0,
     OutOfRange::Refuse,
     {888, 3, 10, 50},
     {}},
    {"the endpoint column",
     "pexu_cs=2\npexu_cs3=3\npexu_cs_3=1\npexu_port3=1\n",
     InstanceColumn::Endpoint,
     0,
     OutOfRange::KeepInForce,
     {1, 1, 10, 50},
     {}},
    {"instance keys without an instance",
     "pexu_cs3=3\n",
     InstanceColumn::None,
     0,
     OutOfRange::Refuse,
     {888, 1, 10, 50},
     {}},
    {"given over the file",
     "pexu_cs=2\npexu_cs3=3\n",
     InstanceColumn::Device,
     1 << pexu::kCsSetting,
     OutOfRange::Refuse,
     {888, 2, 10, 50},
     {}},
    // Out of range.
    {"a block keeps the value in force",
     "pexu_cs=4\npexu_speedfactor=-1\npexu_cs3=2\npexu_pausefactor3=100001\n",
     InstanceColumn::Device,
     0,
     OutOfRange::KeepInForce,
     {888, 2, 10, 50},
     {"pexu_cs", "pexu_speedfactor", "pexu_pausefactor3"}},
    {"a command refuses the key it would take",
     "pexu_cs=2\npexu_cs3=4\n",
     InstanceColumn::Device,
     0,
     OutOfRange::Refuse,
     {},
     {"pexu_cs3"}},
    {"a command does not look under a key it takes",
     "pexu_cs=4\npexu_cs3=2\n",
     InstanceColumn::Device,
     0,
     OutOfRange::Refuse,
     {888, 2, 10, 50},
     {}},
    {"a command refuses what was given",
     "",
     InstanceColumn::None,
     1 << pexu::kPortSetting,
     OutOfRange::Refuse,
     {},
     {""}},
    {"at its maximum and one past it",
     "pexu_port=65535\npexu_cs=4\n",
     InstanceColumn::None,
     0,
     OutOfRange::KeepInForce,
     {65535, 1, 10, 50},
     {"pexu_cs"}},
};

TEST(LinkResolution, BothPoliciesOverFileInstanceAndGivenValues) {
    const pexu_test::TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (const Case &c : kCases) {
        std::filesystem::remove(pexu::kSettingsFile);
        if (c.file != nullptr) std::ofstream(pexu::kSettingsFile) << c.file;
        pexu::LinkRequest request;
        request.column = c.column;
        request.instance = 3;
        request.givenMask = c.givenMask;
        request.given = {70000, 2, 0, 0}; // the port out of range, cs 2
        request.policy = c.policy;
        const pexu::LinkResolution r = pexu::resolveLink(request);
        std::vector<std::string> keys;
        for (int i = 0; i < r.refusals; ++i) keys.push_back(r.refused[i].key);
        EXPECT_EQ(keys, c.keys) << c.what;
        if (!c.settings.empty()) {
            EXPECT_EQ((std::vector<int>{r.settings.port, r.settings.cs, r.settings.speedfactor,
                                        r.settings.pausefactor}),
                      c.settings)
                << c.what;
        }
    }
    std::filesystem::current_path(previous);
}

} // namespace
