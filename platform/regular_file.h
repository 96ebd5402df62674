/*
 * Opening the settings files, which must be regular files: a FIFO would
 * block the opener until its other end comes and a device such as
 * /dev/zero would never end, so anything but a regular file is refused as
 * if it were missing. The writer also refuses a symbolic link at the file
 * itself: in a shared folder a planted link would make a run as root
 * overwrite the file it points to. One file per platform
 * (regular_file_posix.cpp, regular_file_windows.cpp).
 */
#ifndef PEXU_REGULAR_FILE_H
#define PEXU_REGULAR_FILE_H

#include <cstdio>

namespace pexu {

enum class FileMode { Text, Binary };

/* Why an opening gave null: the file could not be opened (errno says why),
 * or it is no regular file. */
enum class OpenProblem { None, CannotOpen, NotARegularFile };

/* The file at path opened for reading, in text mode unless asked otherwise,
 * without blocking on the open, when it is a regular file (or a link to
 * one); null otherwise, also when it does not exist or cannot be read, and
 * then *problem, when given, says which. */
std::FILE *openRegularFileForReading(const char *path, FileMode mode = FileMode::Text,
                                     OpenProblem *problem = nullptr);

/* The file at path created, or truncated, and opened for writing in text
 * mode, without blocking on the open; null when path is a symbolic link
 * (whatever it points to), a FIFO, a device or a folder, or cannot be
 * opened, or a recording holds it. Only a regular file is ever truncated;
 * it stays held (an exclusive lock where the platform has one) while open. */
std::FILE *openRegularFileForWriting(const char *path);

/* As openRegularFileForWriting, but on POSIX the file is not cut to
 * nothing: it keeps its first byte until finishRewriting cuts it where the
 * writing ended (Windows cuts it to nothing, which costs NTFS nothing). For a small file written
 * often: truncating a file to nothing makes ext4 write it out at its close
 * (0.1 ms and more), which every block's start paid for the defaults file. */
std::FILE *openRegularFileForRewriting(const char *path);

/* Flushes the file, cuts it at the position the writing reached and closes
 * it; false when any of that failed (the file is closed all the same). */
bool finishRewriting(std::FILE *file);

/* A file of the process's own for bytes it writes and reads back (binary,
 * read and write), in the user's folder for temporary files, without a name
 * anyone else can open; it is gone when closed or when the process ends.
 * Null when none can be made. */
std::FILE *openScratchFile();

} // namespace pexu

#endif /* PEXU_REGULAR_FILE_H */
