// tune --write against a settings folder someone else may write to, and a
// settings file that is not a plain file: planted links, modes, concurrent
// runs, FIFOs and devices, and failed writes reported as failures.
#include "pexu_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace pexu_cli_test {
namespace {

const std::vector<std::string> kQuickTune = {"tune",        "1", "-n",     "5", "--max-speed", "0",
                                             "--max-pause", "0", "--seed", "1", "--write"};

std::vector<std::string> quickTune(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = kQuickTune;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

bool isLink(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

mode_t modeOf(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Links at the names a temporary file beside the settings file could get
// from a process id, pointing at a file of someone else's.
TEST(SettingsFile, WriteNeverFollowsAPlantedLink) {
    PexuRunner pexu;
    pexu.writeFile("victim.txt", "precious\n");
    const pid_t self = getpid();
    for (pid_t pid = self + 1; pid <= self + 3000; ++pid)
        ASSERT_EQ(symlink(pexu.path("victim.txt").c_str(),
                          pexu.path("pexusettings.conf.tmp." + std::to_string(pid)).c_str()),
                  0);
    const Result r = pexu.run(quickTune());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pexu.readFile("victim.txt"), "precious\n");
    EXPECT_FALSE(isLink(pexu.path("pexusettings.conf")));
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), "pexu_speedfactor=0\npexu_pausefactor=0\n");
    // Nothing of the write is left beside it but the lock file.
    for (const auto &entry : std::filesystem::directory_iterator(pexu.path(""))) {
        const std::string name = entry.path().filename().string();
        if (isLink(entry.path())) continue;
        EXPECT_TRUE(name[0] == '.' || name == "victim.txt" || name == "pexusettings.conf" ||
                    name == "pexusettings.conf.lock")
            << name;
    }
}

TEST(SettingsFile, WriteKeepsTheFilesMode) {
    PexuRunner pexu;
    pexu.writeFile("pexusettings.conf", "pexu_port=888\n");
    ASSERT_EQ(chmod(pexu.path("pexusettings.conf").c_str(), 0640), 0);
    const Result r = pexu.run(quickTune());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(pexu.path("pexusettings.conf")), 0640u);
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), "pexu_port=888\npexu_speedfactor=0\npexu_pausefactor=0\n");

    // A new file gets what any new file gets: 0666 less the umask.
    PexuRunner fresh;
    const mode_t mask = umask(022);
    const Result created = fresh.run(quickTune());
    umask(mask);
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(modeOf(fresh.path("pexusettings.conf")), 0644u);
}

// Refused, not written through: a link planted in a shared folder would
// otherwise aim the write at any file.
TEST(SettingsFile, ASymbolicLinkIsRefusedAndLeftAsItIs) {
    PexuRunner pexu;
    pexu.writeFile("real.conf", "pexu_cs=1\n");
    ASSERT_EQ(symlink("real.conf", pexu.path("pexusettings.conf").c_str()), 0);
    const Result r = pexu.run(quickTune());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("could not write the result: pexusettings.conf is a symbolic link, which is not replaced"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(isLink(pexu.path("pexusettings.conf")));
    EXPECT_EQ(pexu.readFile("real.conf"), "pexu_cs=1\n");
    // Read through the link as the blocks read it.
    EXPECT_EQ(pexu.run({"read", "1", "4"}).status, 0);
}

// Each run reads, changes and replaces the file; without the lock a later
// replacement drops what an earlier one wrote.
TEST(SettingsFile, ConcurrentWritesAllSurvive) {
    constexpr int kRuns = 20;
    PexuRunner pexu;
    std::vector<pid_t> children;
    std::vector<int> outputs;
    for (int instance = 1; instance <= kRuns; ++instance) {
        int output = -1;
        children.push_back(pexu.start(quickTune({"--instance", std::to_string(instance)}), output));
        outputs.push_back(output);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        char buffer[4096];
        while (read(outputs[i], buffer, sizeof buffer) > 0) {
        }
        close(outputs[i]);
        EXPECT_EQ(PexuRunner::finish(children[i]), 0) << "instance " << i + 1;
    }
    const std::string written = pexu.readFile("pexusettings.conf");
    const std::string framed = "\n" + written;
    for (int instance = 1; instance <= kRuns; ++instance) {
        const std::string n = std::to_string(instance);
        for (const std::string &key : {"pexu_speedfactor" + n, "pexu_pausefactor" + n,
                                       "pexu_speedfactor_" + n, "pexu_pausefactor_" + n})
            EXPECT_NE(framed.find("\n" + key + "=0\n"), std::string::npos) << key << "\n" << written;
    }
    EXPECT_EQ(lines(written).size(), 4u * kRuns) << written;
}

// A FIFO or a device in the settings file's place counts as no file: the
// fallbacks hold, nothing blocks, and --write refuses to replace it.
TEST(SettingsFile, AFifoOrDeviceIsNoFileAndNeverHangs) {
    for (const bool fifo : {true, false}) {
        PexuRunner pexu;
        pexu.setWatchdog(30);
        const std::string settings = pexu.path("pexusettings.conf");
        if (fifo)
            ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", settings.c_str()), 0);
        const Result r = pexu.run({"write", "1", "2", "9", "+", "read", "1", "2"});
        EXPECT_EQ(r.status, 0) << (fifo ? "FIFO " : "/dev/zero ") << r.err;
        EXPECT_EQ(r.out, "0\n9\n");
        const Result written = pexu.run(quickTune());
        EXPECT_EQ(written.status, 1) << written.err;
        EXPECT_NE(written.err.find("could not write the result: pexusettings.conf is "), std::string::npos)
            << written.err;
    }
}

struct FailedWrite {
    const char *what;
    void (*prepare)(const PexuRunner &pexu);
    std::string error;
};

// Each write that fails is one object saying so, after the tune's result,
// never "ok":true.
TEST(SettingsFile, AFailedWriteIsReportedAsAFailure) {
    std::vector<FailedWrite> cases = {
        {"a folder in the file's place",
         [](const PexuRunner &pexu) { std::filesystem::create_directory(pexu.path("pexusettings.conf")); },
         "could not write the result: pexusettings.conf is not a regular file (a folder, a FIFO or a "
         "device), "
         "which is not replaced"},
        {"a link in the lock file's place",
         [](const PexuRunner &pexu) {
             ASSERT_EQ(symlink("elsewhere", pexu.path("pexusettings.conf.lock").c_str()), 0);
         },
         "could not write the result: pexusettings.conf.lock: cannot open the lock file: "},
    };
    cases.push_back(
        {"a FIFO in the lock file's place",
         [](const PexuRunner &pexu) {
             ASSERT_EQ(mkfifo(pexu.path("pexusettings.conf.lock").c_str(), 0600), 0);
         },
         "could not write the result: pexusettings.conf.lock: the lock file is not a regular file"});
    // Only root can give a file away.
    if (geteuid() == 0)
        cases.push_back(
            {"a lock file of another user's",
             [](const PexuRunner &pexu) {
                 pexu.writeFile("pexusettings.conf.lock", "");
                 ASSERT_EQ(chown(pexu.path("pexusettings.conf.lock").c_str(), 65534, 65534), 0);
             },
             "could not write the result: pexusettings.conf.lock: the lock file belongs to user "});
    // Permissions do not hold root back.
    if (geteuid() != 0)
        cases.push_back({"a folder without write permission",
                         [](const PexuRunner &pexu) { ASSERT_EQ(chmod(pexu.path("").c_str(), 0555), 0); },
                         "could not write the result: pexusettings.conf.lock: cannot open the lock file: "});
    for (const FailedWrite &c : cases) {
        PexuRunner pexu;
        pexu.setWatchdog(60);
        c.prepare(pexu);
        const Result r = pexu.run(quickTune({"--json"}));
        chmod(pexu.path("").c_str(), 0700);
        EXPECT_EQ(r.status, 1) << c.what;
        ASSERT_EQ(lines(r.out).size(), 1u) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.rfind("{\"ok\":false,\"error\":\"" + c.error, 0), 0u) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(",\"speedfactor\":0,\"pausefactor\":0,\"wrote\":null}\n"), std::string::npos)
            << c.what << "\n"
            << r.out;
    }
}

// The scene of a shared (1777) folder: another user's read-only lock file,
// held with a shared lock, once made --write wait for ever in silence.
TEST(SettingsFile, AnotherUsersHeldLockFileIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    PexuRunner pexu;
    pexu.setWatchdog(60);
    ASSERT_TRUE(pexu.runUnprivileged());
    ASSERT_EQ(chmod(pexu.path("").c_str(), 01777), 0);
    pexu.writeFile("pexusettings.conf.lock", "");
    ASSERT_EQ(chmod(pexu.path("pexusettings.conf.lock").c_str(), 0644), 0);
    const int held = open(pexu.path("pexusettings.conf.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    const Result r = pexu.run(quickTune());
    close(held);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(
        r.err.find("pexusettings.conf.lock: the lock file belongs to user root, who could hold it for ever"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(pexu.path("pexusettings.conf")));
}

// One's own lock file held by another run: the wait is said at once, and
// the write goes on when the holder lets go; a holder that never does ends
// the wait with a failure that names it.
TEST(SettingsFile, AHeldLockIsWaitedForWithAMessageAndATimeout) {
    for (const bool released : {true, false}) {
        PexuRunner pexu;
        pexu.setWatchdog(60);
        pexu.writeFile("pexusettings.conf.lock", "");
        const int held = open(pexu.path("pexusettings.conf.lock").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_SH), 0);
        int output = -1;
        const pid_t child = pexu.start(quickTune(), output);
        const std::string waiting =
            "pexu: waiting for the lock held by process " + std::to_string(getpid()) + " (";
        // Until the line shows (the watchdog ends a run that never says it).
        siginfo_t ended{};
        while (pexu.readFile(".stderr").find(waiting) == std::string::npos &&
               waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (released) close(held);
        char buffer[4096];
        while (read(output, buffer, sizeof buffer) > 0) {
        }
        close(output);
        const int status = PexuRunner::finish(child);
        if (!released) close(held);
        const std::string err = pexu.readFile(".stderr");
        EXPECT_NE(err.find(waiting), std::string::npos) << err;
        if (released) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(pexu.readFile("pexusettings.conf"), "pexu_speedfactor=0\npexu_pausefactor=0\n");
        } else {
            EXPECT_EQ(status, 1) << err;
            EXPECT_NE(
                err.find("could not write the result: pexusettings.conf.lock: still locked by process " +
                         std::to_string(getpid()) + " ("),
                std::string::npos)
                << err;
            EXPECT_FALSE(std::filesystem::exists(pexu.path("pexusettings.conf")));
        }
    }
}

// A new settings file gets 0666 less the umask, like any file a program
// makes; a temporary file's 0600 must not stay.
TEST(SettingsFile, ANewFileFollowsTheUmask) {
    const std::pair<mode_t, mode_t> cases[] = {{002, 0664}, {022, 0644}, {077, 0600}};
    for (const auto &[mask, expected] : cases) {
        PexuRunner pexu;
        const mode_t before = umask(mask);
        const Result r = pexu.run(quickTune());
        umask(before);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(modeOf(pexu.path("pexusettings.conf")), expected) << std::oct << mask;
    }
}

// What was in the file stays when it cannot be read, and a write that
// fails half-way leaves no temporary file beside it.
TEST(SettingsFile, AFailedWriteKeepsTheFileAndLeavesNothingBehind) {
    const std::string bench = "# my bench\npexu_port=888\n";
    {
        PexuRunner pexu;
        pexu.writeFile("pexusettings.conf", bench);
        ASSERT_TRUE(pexu.runUnprivileged());
        if (geteuid() == 0) {
            ASSERT_EQ(chown(pexu.path("").c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown(pexu.path("pexusettings.conf").c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(pexu.path("pexusettings.conf").c_str(), 0200), 0);
        const Result r = pexu.run(quickTune());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("could not write the result: pexusettings.conf: cannot open: Permission denied"),
                  std::string::npos)
            << r.err;
        chmod(pexu.path("pexusettings.conf").c_str(), 0600);
        EXPECT_EQ(pexu.readFile("pexusettings.conf"), bench);
    }
    // The replacing rename fails: in a sticky folder the file is root's.
    if (geteuid() != 0) return;
    PexuRunner pexu;
    pexu.writeFile("pexusettings.conf", bench);
    ASSERT_EQ(chmod(pexu.path("pexusettings.conf").c_str(), 0666), 0);
    ASSERT_EQ(chmod(pexu.path("").c_str(), 01777), 0);
    ASSERT_TRUE(pexu.runUnprivileged());
    const Result r = pexu.run(quickTune());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("could not write the result: pexusettings.conf: cannot replace it: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(pexu.readFile("pexusettings.conf"), bench);
    for (const auto &entry : std::filesystem::directory_iterator(pexu.path(""))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name[0] == '.' || name == "pexusettings.conf" || name == "pexusettings.conf.lock")
            << name;
    }
}

} // namespace
} // namespace pexu_cli_test
