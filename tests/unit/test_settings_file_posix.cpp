// The settings reader and writer against files that are not regular files,
// which only POSIX systems make this easy to create: each counts as no file
// (for the writer, as an unwritable one). Before the checks, a FIFO blocked
// the reader and the writer in their open, /dev/zero kept the reader
// reading forever, and the writer followed a planted link to the file it
// points to; a watchdog turns such a hang into a failure.
#include "pexu.h"

#include "hang_guard.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using pexu_test::returnsGuarded;
using pexu_test::TempFolder;

// The reader's result on path, or the fallback 42 when it did not return.
template <class Release>
int readGuarded(const std::string &path, Release release) {
    int value = 42;
    returnsGuarded(
        path, [&value, path] { value = PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port", 42); }, release);
    return value;
}

void writeSettings(const std::string &path) { PEXU_WriteConfigFile(path.c_str(), "1", 632, 2, 3, 4); }

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SettingsReader, AFifoCountsAsNoFile) {
    const TempFolder folder;
    const std::string fifo = folder.file("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocked reader is released by a writer that comes and goes.
    const int value = readGuarded(fifo, [&] {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        return writer >= 0;
    });
    EXPECT_EQ(value, 42);
}

TEST(SettingsReader, ALinkToADeviceCountsAsNoFile) {
    const TempFolder folder;
    const std::string link = folder.file("zero.conf");
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    EXPECT_EQ(readGuarded(link, [] { return false; }), 42);
}

TEST(SettingsReader, ALinkToARegularFileIsRead) {
    const TempFolder folder;
    const std::string target = folder.file("target.conf");
    const std::string link = folder.file("link.conf");
    std::FILE *file = std::fopen(target.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("pexu_port=632\n", file);
    std::fclose(file);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(link.c_str(), "pexu_port", 42), 632);
}

TEST(SettingsWriter, NeverFollowsALinkAtTheFile) {
    const TempFolder folder;
    const std::string victim = folder.file("victim.conf");
    const std::string link = folder.file("planted.conf");
    const std::string dangling = folder.file("dangling.conf");
    const std::string missing = folder.file("would_be_created.conf");
    std::ofstream(victim, std::ios::binary) << "root only\n";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);

    writeSettings(link);
    writeSettings(dangling);
    EXPECT_EQ(readFile(victim), "root only\n");
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "a dangling link's target was created";
    struct stat status;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    // A regular file in the same place is still written.
    std::remove(link.c_str());
    writeSettings(link);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(link.c_str(), "pexu_port1", 0), 632);
}

TEST(SettingsWriter, AFifoIsNeitherWaitedForNorWritten) {
    const TempFolder folder;
    const std::string fifo = folder.file("fifo_default.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without a reader: a blocked writer is released by a reader that
    // comes, and what it then writes is drained.
    int drain = -1;
    returnsGuarded(
        fifo, [fifo] { writeSettings(fifo); },
        [&] {
            drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            return drain >= 0;
        });
    if (drain >= 0) ::close(drain);

    // With a reader waiting: nothing reaches it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(returnsGuarded(
        fifo, [fifo] { writeSettings(fifo); }, [] { return false; }));
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the writer wrote into the FIFO";
    ::close(reader);
}

// How many of a reading's lines are lines, or the ends of lines, of one set
// of values and of the other (no line of either is a piece of the other's).
std::pair<int, int> entriesOfEach(const std::string &seen, const std::string sets[2]) {
    std::pair<int, int> found;
    for (std::size_t at = 0, end; (end = seen.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = seen.substr(at, end + 1 - at);
        if (sets[0].find(line) != std::string::npos) ++found.first;
        if (sets[1].find(line) != std::string::npos) ++found.second;
    }
    return found;
}

// Two runs side by side: one rewrites the file with one set of values and
// another by turns while the other reads it. No reading holds entries of
// both sets; rewritten in place, the file held the short set with the long
// one's last line after it (which, coming last, counts). (A reading may
// still find a set cut short, as when the file was truncated to nothing.)
TEST(SettingsWriter, AReaderDuringARewriteNeverFindsTwoFilesInOne) {
    const TempFolder folder;
    const std::string path = folder.file("shared_default.conf");
    const auto write = [&](int k) {
        PEXU_WriteConfigFile(path.c_str(), "", k ? INT_MIN : 888, k ? 1 : 3, k ? 10 : 100000, k ? 50 : 7);
    };
    std::string sets[2];
    for (int k = 0; k < 2; ++k) {
        write(k);
        sets[k] = readFile(path);
    }
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int i = 0; i < 4000; ++i) write(i % 2);
        ::_exit(0);
    }
    int readings = 0, mixed = 0, status = 0;
    std::string example;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        char bytes[4096];
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        const ssize_t got = ::read(descriptor, bytes, sizeof bytes);
        ::close(descriptor);
        ++readings;
        const std::string seen(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
        const std::pair<int, int> found = entriesOfEach(seen, sets);
        if (found.first > 0 && found.second > 0 && mixed++ == 0) example = seen;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(mixed, 0) << "of " << readings << " readings, as\n" << example;
}

} // namespace
