// The replay against what only POSIX makes easy: files that are no regular
// file, and recordings too long or too hostile for a test to replay in its
// own process. Those run in a child process, which a timer ends and whose
// peak memory its parent reads: before the replay streamed its file, a
// recording over 256 MB was refused, a long comment took memory many times
// its size, and declarations times changes, or status changes times reads,
// took hours.
#include "replay_session.h"

#include "pexurec.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace pexusim_test;

namespace {

// Generous: each of these runs in well under a second once it is linear.
constexpr unsigned kChildSeconds = 60;

struct ChildRun {
    int status;  // the child's exit code, or -signal
    long peakKb; // its resident memory at most
};

// work() in a child process, ended after kChildSeconds; its exit code is
// what work returned.
ChildRun inChild(const std::function<int()> &work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(kChildSeconds);
        std::_Exit(work());
    }
    int status = 0;
    struct rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), usage.ru_maxrss};
}

long ownPeakKb() {
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void append(int fd, const std::string &text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

const std::vector<Step> kSession = {transaction(1, 2, 0x1234), transaction(1, 4, 0),
                                    transaction(1, 2, 0x0042)};

class ReplayInChild : public Replay {
protected:
    // In the child: 0 when the session replays to the end as recorded, 1
    // when the replay is refused, 2 otherwise.
    int replayedToTheEnd(const std::vector<Step> &session, const std::vector<int> &expected) {
        setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
        if (!bindWith(nullptr)) return 1;
        if (run(session) != expected) return 2;
        long long access = 0, frame = 0;
        return state(access, frame) == PEXUSIM_REPLAY_MATCHED ? 0 : 2;
    }
};

TEST_F(ReplayInChild, ARecordingLongerThanAnyCapWithAHugeCommentReplaysInLittleMemory) {
    const std::vector<int> recorded = record("[cs1 device1]\nep2 = register\nep4 = counter\n", kSession);
    const std::string trace = fileText(recording_);
    const std::size_t firstLine = trace.find('\n') + 1;
    // A comment of 12 million words, then 300 MB more of it that the file
    // holds as a hole (it reads as zero bytes).
    const int fd = ::open(recording_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    append(fd, trace.substr(0, firstLine) + "$comment ");
    std::string words;
    for (int i = 0; i < 1 << 20; ++i) words += "w ";
    for (int i = 0; i < 12; ++i) append(fd, words);
    ASSERT_GE(::lseek(fd, 300ll << 20, SEEK_CUR), 0);
    append(fd, " $end\n" + trace.substr(firstLine));
    ::close(fd);
    struct stat file = {};
    ASSERT_EQ(::stat(recording_.c_str(), &file), 0);
    ASSERT_GT(file.st_size, 320ll << 20);

    const long before = ownPeakKb();
    const ChildRun child = inChild([&] { return replayedToTheEnd(kSession, recorded); });
    std::remove(recording_.c_str());
    EXPECT_EQ(child.status, 0);
    EXPECT_LT(child.peakKb, before + 48 * 1024) << "KB at most, against " << before << " KB before";
}

TEST_F(ReplayInChild, HostileDumpsCostInProportionToTheirLength) {
    const std::string wires = "$var wire 1 ! cs1 $end\n$var wire 1 \" cs2 $end\n$var wire 1 # cs3 $end\n"
                              "$var wire 1 $ clock $end\n$var wire 1 % out0 $end\n$var wire 1 & out1 $end\n"
                              "$var wire 1 ' out2 $end\n$var wire 1 ( out3 $end\n$var wire 1 - in0 $end\n"
                              "$var wire 1 . in1 $end\n$var wire 1 / in2 $end\n$var wire 1 0 in3 $end\n";
    // One identifier declared 100 000 times, then changed a million times.
    std::string declared = "$timescale 1us $end\n" + wires;
    for (int i = 0; i < 100000; ++i) declared += "$var wire 1 ! cs1 $end\n";
    declared += "$enddefinitions $end\n";
    for (int t = 1; t <= 1000000; ++t) declared += "#" + std::to_string(t) + "\n" + (t % 2 ? "1!\n" : "0!\n");
    // A capture whose status lines change a million times in one cycle,
    // read 900 000 times by a slow host.
    std::string toggling = "$timescale 1ns $end\n$var wire 8 ! data $end\n$var wire 8 \" status $end\n"
                           "$enddefinitions $end\n#0\nb0 !\nb11111111 \"\n#1\nb100 !\n";
    for (int t = 2; t <= 1000001; ++t)
        toggling += "#" + std::to_string(t) + (t % 2 ? "\nb11111111 \"\n" : "\nb1111111 \"\n");
    toggling += "#1000002\nb0 !\n";
    for (const std::string *text : {&declared, &toggling}) {
        recording_ = writeFile(testFile(".vcd"), *text);
        const ChildRun child = inChild([&] {
            setVariable(PEXUSIM_REPLAY_VARIABLE, recording_);
            if (!bindWith(nullptr)) return 1;
            PEXU_Transaction(kPort, 1, 1, 2, 0, 100000, 0);
            return 0;
        });
        EXPECT_EQ(child.status, 0) << (text == &declared ? "declarations" : "status changes");
    }
}

// The place a replay keeps in the environment is its process's: a child
// that inherits it replays from the start.
TEST_F(ReplayInChild, AChildProcessDoesNotContinueItsParentsReplay) {
    const std::vector<int> recorded = record("[cs1 device1]\nep2 = register\nep4 = counter\n", kSession);
    replay({kSession[0]});
    PEXU_Close();
    ASSERT_NE(std::getenv("PEXU_SIM_REPLAY_SESSION"), nullptr);
    EXPECT_EQ(inChild([&] { return replayedToTheEnd(kSession, recorded); }).status, 0);
}

// What a recorder leaves when its process dies mid-session: its own form,
// FILE.pexurec, which replays as the session went.
TEST_F(ReplayInChild, TheLiveFileAKilledRecorderLeavesReplays) {
    const std::string path = testFile(".vcd");
    const std::vector<Step> session = {transaction(1, 2, 0x1234, 2, 4), transaction(1, 2, 0, 2, 4),
                                       transaction(2, 4, 0, 2, 4)};
    const ChildRun child = inChild([&] {
        setVariable(PEXU_PORT_LIBRARY_VARIABLE, PEXUREC_LIBRARY_PATH);
        setVariable(PEXUREC_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH);
        setVariable(PEXUREC_FILE_VARIABLE, path);
        if (PEXU_Init(kPort) != 1) return 1;
        if (run(session) != std::vector<int>{0, 0x1234, -1}) return 2;
        std::_Exit(0); // no close: as a killed process ends
    });
    ASSERT_EQ(child.status, 0);
    recording_ = path + ".pexurec";
    struct stat live = {};
    ASSERT_EQ(::stat(recording_.c_str(), &live), 0) << recording_;
    EXPECT_EQ(replay(session), (std::vector<int>{0, 0x1234, -1}));
    long long access = 0, frame = 0;
    EXPECT_EQ(state(access, frame), PEXUSIM_REPLAY_MATCHED) << summary();
}

// A trace that would grow past the process's file-size limit stops there:
// growing past it raises a signal that ends the process (the host).
TEST_F(ReplayInChild, ATraceStopsAtTheFileSizeLimitWithoutEndingTheProcess) {
    const char *bus = "[cs1 device1]\nep2 = register\n";
    const std::vector<Step> session(2000, transaction(1, 2, 0x1234));
    const std::vector<int> straight = record(bus, session);
    const ChildRun child = inChild([&] {
        const rlimit fileSize{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        return record(bus, session) == straight ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0) << "a negative status is the signal that ended it";
    struct stat trace = {};
    ASSERT_EQ(::stat(recording_.c_str(), &trace), 0);
    EXPECT_GT(trace.st_size, 32 * 1024);
    EXPECT_LE(trace.st_size, 64 * 1024);
}

TEST_F(Replay, ARecordingThatIsNoRegularFileIsRefusedForThatReason) {
    const std::string fifo = testFile(".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = testFile(".d");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero"), folder}) {
        setVariable(PEXUSIM_REPLAY_VARIABLE, path);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(bindWith(nullptr)) << path;
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(path + ":0: not a regular file (a FIFO, a device or a folder)\n"),
                  std::string::npos)
            << errors;
    }
}

} // namespace
