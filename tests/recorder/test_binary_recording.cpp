// The recorder's own form read back by its streaming reader, and turned
// into the dump, read with the tests' own reader.
#include "binary_recording.h"
#include "line_dump.h"
#include "recording_conversion.h"
#include "recording_reader.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <fcntl.h>
#  include <sys/file.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <fstream>
#include <iterator>
#include <vector>

namespace {

using pexurec::OtherKind;
using pexurec::RecordedEvent;
using pexurec::RecordKind;

struct Written {
    RecordKind kind;
    OtherKind other;
    std::uint64_t delta;
    std::uint8_t value;
    std::uint16_t address;
};

// Writes the header and the records as the recorder does (a value byte only
// when the register changes), then padding zeros; returns the file's bytes.
std::string writeRecording(const std::string &path, const std::vector<Written> &records,
                           std::size_t padding = 0, const std::string &wrapped = "libport.so") {
    pexurec::BinaryHeader header;
    header.dataAddress = 0x378;
    header.date = "2027-01-03 11:00:00 +0000";
    header.wrapped = wrapped;
    std::string bytes = pexurec::binaryHeader(header);
    std::uint8_t data = 0, status = 0;
    for (const Written &w : records) {
        char record[pexurec::kMaxRecordBytes];
        char *end = record;
        if (w.kind == RecordKind::Other) {
            end = pexurec::putOtherRecord(record, w.other, w.delta, w.address, w.value);
        } else {
            std::uint8_t &reg = w.kind == RecordKind::DataWrite ? data : status;
            end = pexurec::putRegisterRecord(record, w.kind, w.delta, reg != w.value, w.value);
            reg = w.value;
        }
        bytes.append(record, end);
    }
    bytes.append(padding, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

std::vector<RecordedEvent> readAll(const std::string &path, std::string &problem) {
    pexurec::BinaryRecordingReader reader;
    std::string why;
    std::vector<RecordedEvent> events;
    if (!reader.open(path.c_str(), why)) {
        problem = why;
        return events;
    }
    EXPECT_EQ(reader.header().dataAddress, 0x378);
    RecordedEvent event;
    while (reader.next(event)) events.push_back(event);
    problem = reader.problem();
    return events;
}

// Deltas at each width's ends, repeated values (no byte), a value of 0 after
// another, and the other records.
const std::vector<Written> kRecords = {
    {RecordKind::DataWrite, OtherKind::Read, 1, 0x00, 0},
    {RecordKind::DataWrite, OtherKind::Read, 15, 0x13, 0},
    {RecordKind::StatusRead, OtherKind::Read, 16, 0x78, 0},
    {RecordKind::StatusRead, OtherKind::Read, 2047, 0x78, 0},
    {RecordKind::DataWrite, OtherKind::Read, 2048, 0x13, 0},
    {RecordKind::DataWrite, OtherKind::Read, 1ull << 40, 0x00, 0},
    {RecordKind::Other, OtherKind::Write, 3, 0x0B, 0x37A},
    {RecordKind::Other, OtherKind::BoundAgain, 0, 0, 0},
    {RecordKind::Other, OtherKind::Read, (1ull << 62) + 5, 0xFF, 0x37A},
    {RecordKind::StatusRead, OtherKind::Read, 1, 0x00, 0},
};

TEST(BinaryRecording, ReadsBackEveryRecordWithItsTimeAndTheRegisters) {
    pexu_test::TempFolder folder;
    const std::string path = folder.file("session.vcd.pexurec");
    for (const std::size_t padding : {std::size_t{0}, std::size_t{4096}}) {
        SCOPED_TRACE(padding);
        writeRecording(path, kRecords, padding);
        std::string problem = "not read";
        const std::vector<RecordedEvent> events = readAll(path, problem);
        EXPECT_EQ(problem, "");
        ASSERT_EQ(events.size(), kRecords.size());
        std::uint64_t time = 0;
        std::uint8_t data = 0, status = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(i);
            const Written &w = kRecords[i];
            time += w.delta;
            EXPECT_EQ(events[i].kind, w.kind);
            EXPECT_EQ(events[i].time, time);
            if (w.kind == RecordKind::DataWrite) data = w.value;
            if (w.kind == RecordKind::StatusRead) status = w.value;
            EXPECT_EQ(events[i].data, data);
            EXPECT_EQ(events[i].status, status);
            if (w.kind == RecordKind::Other) {
                EXPECT_EQ(events[i].other, w.other);
                EXPECT_EQ(events[i].address, w.address);
                EXPECT_EQ(events[i].value, w.value);
            } else {
                EXPECT_EQ(events[i].value, w.value);
                EXPECT_EQ(events[i].address, w.kind == RecordKind::DataWrite ? 0x378 : 0x379);
            }
        }
    }
}

TEST(BinaryRecording, SaysWhereAFileEndsMidRecordAndRefusesOtherFiles) {
    pexu_test::TempFolder folder;
    const std::string path = folder.file("cut.pexurec");
    const std::string bytes = writeRecording(path, kRecords);
    // The first six records, then the write elsewhere's 5 bytes: cut after
    // them, and one byte later, inside the next record.
    const std::vector<Written> six(kRecords.begin(), kRecords.begin() + 6);
    const std::size_t end = writeRecording(path, six).size() + 5;
    std::string problem;
    std::ofstream(path, std::ios::binary) << bytes.substr(0, end);
    EXPECT_EQ(readAll(path, problem).size(), 7u);
    EXPECT_EQ(problem, "");
    std::ofstream(path, std::ios::binary) << bytes.substr(0, end + 1);
    EXPECT_EQ(readAll(path, problem).size(), 7u);
    EXPECT_NE(problem.find("the file ends inside a record"), std::string::npos) << problem;

    // Times no recorder writes: an access at the time of the one before, a
    // time past 2^64 ns.
    struct Bad {
        const char *what;
        std::vector<Written> records;
    };
    const Bad bad[] = {
        {"a step of 0 ns", {kRecords[0], {RecordKind::StatusRead, OtherKind::Read, 0, 0x78, 0}}},
        {"a step of 0 ns elsewhere", {kRecords[0], {RecordKind::Other, OtherKind::Write, 0, 0x0B, 0x37A}}},
        {"a time past 2^64 ns",
         {kRecords[0],
          {RecordKind::StatusRead, OtherKind::Read, 1ull << 63, 0x78, 0},
          {RecordKind::StatusRead, OtherKind::Read, 1ull << 63, 0x70, 0}}},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        writeRecording(path, b.records);
        EXPECT_EQ(readAll(path, problem).size(), b.records.size() - 1);
        EXPECT_NE(problem.find("a time no recorder writes"), std::string::npos) << problem;
    }

    for (const std::string &text :
         {std::string("$date today $end\n"), std::string("PEXUREC1\xff\xff\xff\xff")}) {
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_TRUE(readAll(path, problem).empty());
        EXPECT_NE(problem.find("not a recording in the recorder's own form"), std::string::npos) << problem;
    }
}

// What a killed recorder leaves is made into its dump and marked ended;
// one whose records are lost inside the file (a page that never reached
// the disk, bytes another program wrote) is converted up to there and left
// whole, never cut at the damage.
TEST(BinaryRecording, ALeftRecordingDamagedInsideIsConvertedUpToThereAndLeftWhole) {
    pexu_test::TempFolder folder;
    const std::string dump = folder.file("s.vcd"), live = dump + ".pexurec";
    std::vector<Written> many;
    for (int i = 0; i < 3000; ++i) many.push_back({RecordKind::DataWrite, OtherKind::Read, 100, 0x04, 0});
    for (int i = 0; i < 3000; ++i) many.push_back({RecordKind::StatusRead, OtherKind::Read, 300, 0x78, 0});
    struct Case {
        const char *what;
        std::size_t at;
        std::string bytes;  // put over the file at at
        std::string damage; // "" for a left recording that is whole
    };
    const Case cases[] = {
        {"a record's body its tag did not reach", 0, "\x00\x93\x05", ""},
        {"a page of zeros inside", 4096, std::string(4096, '\0'),
         "the records stop at byte 4096, but the file goes on past them"},
        {"bytes no recorder writes inside", 4096, "\xff\xff\xff\xff", "no recorder writes at byte"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(dump.c_str());
        std::string bytes = writeRecording(live, many, 8192);
        const std::size_t at = c.at != 0 ? c.at : bytes.size() - 8192;
        bytes.replace(at, c.bytes.size(), c.bytes);
        std::ofstream(live, std::ios::binary | std::ios::trunc) << bytes;
        std::string made, why;
        pexurec::ConversionResult result;
        ASSERT_TRUE(pexurec::finishLeftRecording(dump, made, result, why)) << why;
        const pexurec_test::Recording r = pexurec_test::readRecording(dump);
        EXPECT_EQ(r.problem, "");
        std::ifstream file(live, std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (c.damage.empty()) {
            EXPECT_EQ(result.damage, "");
            EXPECT_EQ(r.accesses.size(), many.size());
            EXPECT_EQ(after.substr(after.size() - pexurec::kEndRecordBytes),
                      std::string(pexurec::kEndRecord, pexurec::kEndRecordBytes))
                << "marked ended";
            continue;
        }
        EXPECT_NE(result.damage.find(c.damage), std::string::npos) << "[" << result.damage << "]";
        EXPECT_NE(result.damage.find(live + " is left as it is"), std::string::npos) << result.damage;
        EXPECT_LT(r.accesses.size(), many.size());
        EXPECT_EQ(after, bytes) << "what follows the damage is kept";
    }
}

#if !defined(_WIN32)
// pexu recording FILE where FILE.pexurec is a FIFO or a folder: refused as
// no regular file, at once (in a child with an alarm: a reader that waits
// on the FIFO never ends).
TEST(BinaryRecording, ALeftRecordingThatIsNoRegularFileIsRefusedWithoutWaiting) {
    pexu_test::TempFolder folder;
    const std::string fifo = folder.file("f.vcd"), directory = folder.file("d.vcd");
    ASSERT_EQ(mkfifo((fifo + ".pexurec").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((directory + ".pexurec").c_str(), 0700), 0);
    for (const std::string &dump : {fifo, directory}) {
        SCOPED_TRACE(dump);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(10);
            std::string made, why;
            pexurec::ConversionResult result;
            const bool refused = !pexurec::finishLeftRecording(dump, made, result, why) &&
                                 why == dump + ".pexurec: is not a regular file";
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

// pexu recording FILE while the recording runs (its live file held): the
// dump is left to the recording, not replaced by one of its first part.
TEST(BinaryRecording, ARecordingStillRunningIsNotConverted) {
    pexu_test::TempFolder folder;
    const std::string dump = folder.file("s.vcd"), live = dump + ".pexurec";
    writeRecording(live, kRecords, 4096);
    std::ofstream(dump) << "$date the running recording's placeholder $end\n";
    const int held = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    std::string made, why;
    pexurec::ConversionResult result;
    EXPECT_FALSE(pexurec::finishLeftRecording(dump, made, result, why));
    EXPECT_EQ(why, live + ": another recording writes to it");
    std::ifstream file(dump);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "$date the running recording's placeholder $end\n");
    close(held);
}
#endif

TEST(BinaryRecording, ConvertsToTheDumpWithTheRebindingsInTheHeaderAndNamesEscaped) {
    pexu_test::TempFolder folder;
    const std::string from = folder.file("s.vcd.pexurec"), to = folder.file("s.vcd");
    // A name that would end the header's section and declare a wire.
    const std::string hostile = "/lab/lib\n$end\n$var wire 1 ~ evil $end\n$version x";
    writeRecording(from, kRecords, 0, hostile);
    pexurec::ConversionResult result;
    std::string why;
    ASSERT_TRUE(pexurec::convertRecordingFile(from.c_str(), to.c_str(), result, why)) << why;
    EXPECT_EQ(result.rebinds, 1u);
    EXPECT_EQ(result.damage, "");
    const pexurec_test::Recording r = pexurec_test::readRecording(to);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.headers, 1);
    EXPECT_EQ(r.wireIds.count("evil"), 0u);
    EXPECT_EQ(r.wireIds.size(), 22u);
    // Only the port's own accesses are steps with a wire change; the two
    // elsewhere are comments, the re-binding is in the header.
    std::vector<pexurec_test::RecordedAccess> expected;
    for (const Written &w : kRecords)
        if (w.kind != RecordKind::Other) expected.push_back({w.kind == RecordKind::DataWrite, w.value, 0});
    EXPECT_EQ(r.accesses, expected);
    EXPECT_EQ(r.comments.size(), 2u);
    const std::size_t body = r.text.find("$enddefinitions");
    const std::size_t note = r.text.find("$comment the port library was bound again 1 time");
    EXPECT_LT(note, body);
    EXPECT_EQ(r.text.find("bound again", body), std::string::npos);
    EXPECT_NE(r.text.find("lib\\x0A\\x24end"), std::string::npos);
    std::ifstream left(to + ".converting");
    EXPECT_FALSE(left.good()) << "no partial dump left beside";
}

} // namespace
