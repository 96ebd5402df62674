// The reader of recordings on its own: a recording's steps come the same from
// the copy kept in memory while it was checked, from the copy that went on
// in a scratch file past the memory's budget and, where no copy is kept,
// from the text read again, on every pass from the start.
#include "binary_recording.h"
#include "recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// Far more steps than one chunk of the scratch file holds, with times far
// apart now and then, so that steps of several bytes lie across the
// chunks' cuts.
std::string longDump() {
    std::string text = "$timescale 1us $end\n$var wire 1 ! cs1 $end\n$var wire 1 \" cs2 $end\n"
                       "$var wire 1 # cs3 $end\n$var wire 1 $ clock $end\n$var wire 1 % out0 $end\n"
                       "$var wire 1 & out1 $end\n$var wire 1 ' out2 $end\n$var wire 1 ( out3 $end\n"
                       "$var wire 1 - in0 $end\n$var wire 1 . in1 $end\n$var wire 1 / in2 $end\n"
                       "$var wire 1 0 in3 $end\n$enddefinitions $end\n";
    unsigned long long time = 0;
    for (unsigned i = 0; i < 300000; ++i) {
        time += i % 7 == 0 ? 1000003 : 1;
        text += "#" + std::to_string(time) + "\n" + (i % 2 ? "1$\n" : "0$\n") + (i % 3 ? "1-\n" : "0-\n");
    }
    return text;
}

void expectSameSteps(const std::vector<pexusim::RecordedStep> &a, const std::vector<pexusim::RecordedStep> &b,
                     const std::string &what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].time, b[i].time) << what << " step " << i;
        ASSERT_EQ(a[i].data, b[i].data) << what << " step " << i;
        ASSERT_EQ(a[i].status, b[i].status) << what << " step " << i;
        ASSERT_EQ(a[i].dataChanged, b[i].dataChanged) << what << " step " << i;
        ASSERT_EQ(a[i].statusChanged, b[i].statusChanged) << what << " step " << i;
        ASSERT_EQ(a[i].access, b[i].access) << what << " step " << i;
    }
}

// The recorder's own form of many accesses: reads and writes, some
// changing a register, times far apart now and then, accesses elsewhere
// and a re-binding mark (which is no access).
std::string longOwnForm() {
    pexurec::BinaryHeader header;
    header.dataAddress = 0x378;
    header.date = "2027-01-03 12:00:00 +0000";
    header.wrapped = "port.so";
    std::string bytes = pexurec::binaryHeader(header);
    char record[pexurec::kMaxRecordBytes];
    for (unsigned i = 0; i < 200000; ++i) {
        const std::uint64_t delta =
            i % 5 == 0 ? 70000 + i : 1 + i % 3; // never 0: no two accesses at one time
        char *end =
            i % 1000 == 999 ? pexurec::putOtherRecord(record, pexurec::OtherKind::BoundAgain, delta, 0, 0)
            : i % 1000 == 500
                ? pexurec::putOtherRecord(record, pexurec::OtherKind::Write, delta, 0x37A, 4)
                : pexurec::putRegisterRecord(
                      record, i % 2 ? pexurec::RecordKind::DataWrite : pexurec::RecordKind::StatusRead, delta,
                      i % 4 < 2, static_cast<std::uint8_t>(i / 7));
        bytes.append(record, end);
    }
    return bytes;
}

// A recording read by its reader, its steps kept as keeping says.
using Opener = std::function<std::unique_ptr<pexusim::RecordingStream>(const pexusim::StepKeeping &,
                                                                       std::vector<std::string> &)>;

TEST(RecordingReader, AKeptRecordingGivesTheStepsItsFileGives) {
    // The simulator's trace (one change per access), the recorder's sample
    // (times in ns, far apart), a dump of whole registers, a long one, and
    // the recorder's own form.
    std::vector<std::pair<std::string, Opener>> recordings;
    const auto dump = [](const std::string &name, const std::string &text) {
        return std::make_pair(name,
                              Opener([=](const pexusim::StepKeeping &keeping, std::vector<std::string> &e) {
                                  return pexusim::recordingFromText(text, name, e, keeping);
                              }));
    };
    for (const char *name : {"trace.vcd", "recorder-sample.vcd", "vectors.vcd"})
        recordings.push_back(dump(name, fileText(std::string(PEXU_RECORDING_CORPUS) + "/" + name)));
    recordings.push_back(dump("long.vcd", longDump()));
    const char *folder = std::getenv("TMPDIR");
    const std::string ownForm = std::string(folder != nullptr && *folder ? folder : "/tmp") +
                                "/pexu-reader-test-" + std::to_string(::getpid()) + ".pexurec";
    {
        std::ofstream file(ownForm, std::ios::binary);
        file << longOwnForm();
    }
    recordings.emplace_back("long.pexurec", [&](const pexusim::StepKeeping &keeping,
                                                std::vector<std::string> &e) {
        return pexusim::openBinaryRecording(std::fopen(ownForm.c_str(), "rb"), ownForm.c_str(), e, keeping);
    });
    const struct {
        const char *how;
        pexusim::StepKeeping keeping;
    } kept[] = {{"in memory", {}}, {"past the budget, in a scratch file", {1000, true}}};
    for (const auto &recording : recordings) {
        const std::string &name = recording.first;
        std::vector<std::string> errors;
        auto read = recording.second({0, false}, errors); // kept nowhere
        ASSERT_TRUE(read) << name << ": " << (errors.empty() ? "" : errors[0]);
        const std::vector<pexusim::RecordedStep> steps = stepsOf(*read);
        ASSERT_EQ(steps.size(), read->facts().steps) << name;
        ASSERT_GT(steps.size(), 0u) << name;
        for (const auto &k : kept) {
            auto stream = recording.second(k.keeping, errors);
            ASSERT_TRUE(stream) << name << ": " << (errors.empty() ? "" : errors[0]);
            for (int pass = 0; pass < 2; ++pass) {
                expectSameSteps(stepsOf(*stream), steps, name + " kept " + k.how);
                ASSERT_TRUE(stream->rewind());
            }
        }
        ASSERT_TRUE(read->rewind());
        expectSameSteps(stepsOf(*read), steps, name + " read again");
    }
    std::remove(ownForm.c_str());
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
