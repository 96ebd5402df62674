/*
 * Opening a file that must be a regular file, the settings file's way: a
 * FIFO would block the opener until a writer comes and a device such as
 * /dev/zero would never end, so anything but a regular file is refused as
 * if it were missing. One file per platform (regular_file_posix.cpp,
 * regular_file_windows.cpp).
 */
#ifndef PEXU_REGULAR_FILE_H
#define PEXU_REGULAR_FILE_H

#include <cstdio>

namespace pexu {

/* The file at path opened for reading in text mode, without blocking on the
 * open, when it is a regular file (or a link to one); null otherwise, also
 * when it does not exist or cannot be read. */
std::FILE *openRegularFileForReading(const char *path);

} // namespace pexu

#endif /* PEXU_REGULAR_FILE_H */
