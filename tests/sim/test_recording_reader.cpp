// The reader of recordings on its own: a dump's steps come the same from
// the copy kept while it was checked and, where that copy would not fit,
// from the text read again, on every pass from the start.
#include "recording.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<pexusim::RecordedStep> stepsOf(pexusim::RecordingStream &stream) {
    std::vector<pexusim::RecordedStep> steps;
    while (const pexusim::RecordedStep *step = stream.next()) steps.push_back(*step);
    return steps;
}

TEST(RecordingReader, AKeptDumpGivesTheStepsItsTextGives) {
    // The simulator's trace (one change per access), the recorder's sample
    // (times in ns, far apart) and a dump of whole registers.
    for (const char *name : {"trace.vcd", "recorder-sample.vcd", "vectors.vcd"}) {
        const std::string text = fileText(std::string(PEXU_RECORDING_CORPUS) + "/" + name);
        ASSERT_FALSE(text.empty()) << name;
        std::vector<std::string> errors;
        auto kept = pexusim::recordingFromText(text, name, errors);
        auto read = pexusim::recordingFromText(text, name, errors, 0); // no room: read again
        ASSERT_TRUE(kept && read) << name << ": " << (errors.empty() ? "" : errors[0]);
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<pexusim::RecordedStep> a = stepsOf(*kept), b = stepsOf(*read);
            ASSERT_EQ(a.size(), kept->facts().steps) << name;
            ASSERT_EQ(a.size(), b.size()) << name;
            ASSERT_GT(a.size(), 0u) << name;
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].time, b[i].time) << name << " step " << i;
                EXPECT_EQ(a[i].data, b[i].data) << name << " step " << i;
                EXPECT_EQ(a[i].status, b[i].status) << name << " step " << i;
                EXPECT_EQ(a[i].dataChanged, b[i].dataChanged) << name << " step " << i;
                EXPECT_EQ(a[i].statusChanged, b[i].statusChanged) << name << " step " << i;
                EXPECT_EQ(a[i].access, b[i].access) << name << " step " << i;
            }
            ASSERT_TRUE(kept->rewind() && read->rewind());
        }
    }
}

} // namespace
