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

// Levels other than 0 and 1, and whole registers, as the reader takes
// them: an unknown or floating data line (driven by the host) is low, a
// status line high, as an undriven line floats; a vector sets its
// register's bits, each one like a scalar, left-filled with 0 when short.
TEST(RecordingReader, UnknownLevelsAndVectorsSetTheLinesByTheReadersRules) {
    const std::string header = "$timescale 1us $end\n"
                               "$var wire 1 ! cs1 $end\n$var wire 1 $ clock $end\n"
                               "$var wire 1 ) status4 $end\n$var wire 1 , status7_busy $end\n"
                               "$var wire 1 1 status0 $end\n"
                               "$var wire 8 D data $end\n$var wire 8 S status $end\n$enddefinitions $end\n";
    struct Case {
        const char *before; // at #0
        const char *change; // at #1
        unsigned data, status;
    };
    const Case cases[] = {
        {"b11111111 D\nb00000000 S\n", "x!\n", 0xFB, 0x00},          // data line x: low
        {"b11111111 D\nb00000000 S\n", "Z$\n", 0xF7, 0x00},          // data line z: low
        {"b11111111 D\nb00000000 S\n", "X)\n", 0xFF, 0x10},          // status line x: high
        {"b11111111 D\nb00000000 S\n", "z,\n", 0xFF, 0x80},          // status line z: high
        {"b00000000 D\nb11111111 S\n", "b1x0z1111 D\n", 0x8F, 0xFF}, // data vector: x, z low
        {"b00000000 D\nb00000000 S\n", "b0x0Z0001 S\n", 0x00, 0x51}, // status vector: x, z high
        {"b11111111 D\nb00000000 S\n", "b101 D\n", 0x05, 0x00},      // short vector: left 0
        {"b00000000 D\nb00000000 S\n", "1!\nx1\n", 0x04, 0x01},      // scalars beside vectors
    };
    for (const Case &c : cases) {
        const std::string text = header + "#0\n" + c.before + "#1\n" + c.change;
        std::vector<std::string> errors;
        auto stream = pexusim::recordingFromText(text, "levels.vcd", errors);
        ASSERT_TRUE(stream) << c.change << (errors.empty() ? "" : errors[0]);
        const pexusim::RecordedStep *step = stream->next();
        ASSERT_NE(step, nullptr) << c.change;
        EXPECT_EQ(step->time, 1u) << c.change;
        EXPECT_EQ(step->data, c.data) << c.change;
        EXPECT_EQ(step->status, c.status) << c.change;
    }
}

} // namespace
