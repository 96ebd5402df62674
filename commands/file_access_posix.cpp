// POSIX side of the settings file's safe reading and replacement
// (O_NONBLOCK and fstat, mkstemp, fchmod, rename, flock, /proc/locks).
#include "file_access.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace pexucmd {
namespace {

std::string failure(const std::string &path, const char *what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// Permissions a new file gets: everyone may read and write, less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The user's name for a user id, else the number.
std::string userName(uid_t user) {
    const passwd *entry = getpwuid(user);
    return entry != nullptr ? entry->pw_name : "uid " + std::to_string(user);
}

// The process holding a lock on the file (device, inode), from the
// kernel's table of locks; 0 when none is listed.
pid_t lockHolderOf(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiting
        // lock's line starts with "->" and holds nothing.
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, file;
        fields >> number >> kind >> advisory >> mode >> pid >> file;
        if (number != "->" && file == wanted) return static_cast<pid_t>(std::atol(pid.c_str()));
    }
    return 0;
}

class PosixFileLock : public FileLock {
public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { close(fd_); } // closing releases the lock

    Attempt tryLock(std::string &error) override {
        int locked = 0;
        while ((locked = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked == 0) return Attempt::Taken;
        if (errno == EWOULDBLOCK) return Attempt::Busy;
        error = std::string("cannot lock: ") + std::strerror(errno);
        return Attempt::Failed;
    }

    std::string holder() const override {
        struct stat status {};
        if (fstat(fd_, &status) != 0) return "another program";
        const pid_t pid = lockHolderOf(status.st_dev, status.st_ino);
        if (pid <= 0) return "another program";
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
        // Another user names that process: nothing of it may reach the
        // terminal but printable text.
        for (char &c : name)
            if (c < 0x20 || c > 0x7E) c = '?';
        struct stat process {};
        const std::string owner = stat(("/proc/" + std::to_string(pid)).c_str(), &process) == 0
                                      ? " of user " + userName(process.st_uid)
                                      : std::string();
        return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")") + owner;
    }

private:
    int fd_;
};

// Checked on the open descriptor, so the file cannot change between check
// and use.
bool isRegularDescriptor(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

FileKind fileKindAt(const std::string &path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    if (S_ISLNK(status.st_mode)) return FileKind::SymbolicLink;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

bool readRegularFile(const std::string &path, std::string &text, std::string &error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = failure(path, "cannot open");
        return false;
    }
    if (!isRegularDescriptor(fd)) {
        close(fd);
        error = path + ": not a regular file";
        return false;
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    if (got < 0) error = failure(path, "read error");
    close(fd);
    return got == 0;
}

bool replaceFileContents(const std::string &path, const std::string &text, std::string &error) {
    // mkstemp: O_CREAT | O_EXCL with a random name, so nothing planted in
    // the folder (a link, a file) is ever opened.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure(path, "cannot create a temporary file beside it");
        return false;
    }
    const std::string temporary = name.data();
    struct stat old {};
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    bool ok = fchmod(fd, mode) == 0;
    if (!ok) error = failure(temporary, "cannot set its permissions");
    if (ok && !(ok = writeAll(fd, text) && fsync(fd) == 0)) error = failure(temporary, "write error");
    if (close(fd) != 0 && ok) {
        ok = false;
        error = failure(temporary, "write error");
    }
    if (ok && !(ok = std::rename(temporary.c_str(), path.c_str()) == 0))
        error = failure(path, "cannot replace it");
    if (!ok) unlink(temporary.c_str());
    return ok;
}

std::unique_ptr<FileLock> openLockFile(const std::string &lockPath, std::string &error) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | kFlags, newFileMode());
    // A lock file of our own made read-only; flock needs no more. Where
    // there is none, the folder refused to create one: say that.
    if (fd < 0 && errno == EACCES) {
        fd = open(lockPath.c_str(), O_RDONLY | kFlags);
        if (fd < 0 && errno == ENOENT) errno = EACCES;
    }
    if (fd < 0) {
        error = failure(lockPath, "cannot open the lock file");
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        error = lockPath + ": the lock file is not a regular file";
        return nullptr;
    }
    if (status.st_uid != geteuid()) {
        close(fd);
        error = lockPath + ": the lock file belongs to user " + userName(status.st_uid) +
                ", who could hold it for ever; it is not used (remove it, or run in a folder of your own)";
        return nullptr;
    }
    return std::make_unique<PosixFileLock>(fd);
}

} // namespace pexucmd
