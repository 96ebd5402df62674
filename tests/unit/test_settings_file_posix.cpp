// The settings reader against files that are not regular files, which only
// POSIX systems make this easy to create: each counts as no file. Before the
// reader checked, a FIFO blocked it in the open and /dev/zero kept it
// reading forever; a watchdog turns such a hang into a failure.
#include "pexu.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace {

// Generous: the reader either returns at once or never.
constexpr auto kHangGuard = std::chrono::seconds(30);

std::string tempPath(const std::string &name) { return ::testing::TempDir() + "pexu_settings_posix_" + name; }

// The reader's result on path, or the fallback 42 with a failure when it
// did not return; release() is then asked to let it go.
template <class Release>
int readGuarded(const std::string &path, Release release) {
    std::promise<int> result;
    std::future<int> done = result.get_future();
    std::thread reader(
        [&result, path] { result.set_value(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port", 42)); });
    if (done.wait_for(kHangGuard) == std::future_status::ready) {
        reader.join();
        return done.get();
    }
    ADD_FAILURE() << "the reader did not return on " << path;
    if (release()) {
        reader.join();
    } else {
        reader.detach(); // it cannot be stopped; the process ends it
    }
    return 42;
}

TEST(SettingsReader, AFifoCountsAsNoFile) {
    const std::string fifo = tempPath("fifo.conf");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocked reader is released by a writer that comes and goes.
    const int value = readGuarded(fifo, [&] {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        return writer >= 0;
    });
    EXPECT_EQ(value, 42);
    std::remove(fifo.c_str());
}

TEST(SettingsReader, ALinkToADeviceCountsAsNoFile) {
    const std::string link = tempPath("zero.conf");
    std::remove(link.c_str());
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    EXPECT_EQ(readGuarded(link, [] { return false; }), 42);
    std::remove(link.c_str());
}

TEST(SettingsReader, ALinkToARegularFileIsRead) {
    const std::string target = tempPath("target.conf");
    const std::string link = tempPath("link.conf");
    std::remove(link.c_str());
    std::FILE *file = std::fopen(target.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("pexu_port=632\n", file);
    std::fclose(file);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(link.c_str(), "pexu_port", 42), 632);
    std::remove(link.c_str());
    std::remove(target.c_str());
}

} // namespace
