// Reading and replacing the settings file safely, one file per platform
// (file_access_posix.cpp, file_access_windows.cpp).
#ifndef PEXUCMD_FILE_ACCESS_H
#define PEXUCMD_FILE_ACCESS_H

#include <memory>
#include <string>

namespace pexucmd {

// What stands at a path, without following a final symbolic link.
enum class FileKind { Missing, Regular, SymbolicLink, Other };
FileKind fileKindAt(const std::string &path);

// Read the whole regular file at path, never blocking on a FIFO or device
// swapped in meanwhile: opened without waiting, checked to be a regular
// file, then read. False and error otherwise.
bool readRegularFile(const std::string &path, std::string &text, std::string &error);

// Put text in the place of the file at path in one step: a temporary file
// of unpredictable name created exclusively in the same folder (never
// through a link), given the old file's permissions (or the usual ones for
// a new file), filled, flushed to disk and renamed over path.
bool replaceFileContents(const std::string &path, const std::string &text, std::string &error);

// An open lock file, locked exclusively (advisory) by tryLock until the
// object goes away.
class FileLock {
public:
    enum class Attempt { Taken, Busy, Failed };
    virtual ~FileLock() = default;
    // Take the lock without waiting: Busy while another holds it; Failed
    // with error otherwise.
    virtual Attempt tryLock(std::string &error) = 0;
    // Who holds the lock, as far as the system tells ("process 123 (pexu)
    // of user ann"), else "another program".
    virtual std::string holder() const = 0;
};
// Open the lock file (created if missing, never through a link). Refused
// with error when it is not a regular file, or when another user owns it:
// a lock file of someone else's, which another user could hold for ever.
std::unique_ptr<FileLock> openLockFile(const std::string &lockPath, std::string &error);

} // namespace pexucmd

#endif /* PEXUCMD_FILE_ACCESS_H */
