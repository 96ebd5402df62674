/*
 * The files of a recording. The recording streams into its live file,
 * written through windows of it mapped into memory: what has been written
 * lies in the system's page cache, not in the process, so it reaches the
 * file however the process ends (a crash, a kill, an exit without
 * clean-up); only a machine that stops before writing its cache back loses
 * it. While a window is mapped the file is grown to the window's end; past
 * what was written it reads as 0 bytes until the file is closed and cut to
 * its length. The file the recording ends in (its target) is held, not
 * mapped, while the recording runs. One file per platform
 * (recording_file_posix.cpp, recording_file_windows.cpp).
 */
#ifndef PEXU_RECORDING_FILE_H
#define PEXU_RECORDING_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pexu {

struct RecordingFile {
    std::intptr_t handle = -1; // the platform's open file, -1 when closed
};

/* Why a file cannot take a recording, or "" when it can: it is a regular
 * file (or none yet, in a folder that takes one), not a link, and not held
 * by another recording. Changes nothing at path. */
bool canRecordTo(const char *path, char *why, std::size_t whySize);

/* Open path for a recording, never through a link, held so that no second
 * recording writes to it: emptied, or with keep its contents kept. end
 * receives the length of what it holds. False and the reason in why when it
 * cannot be opened. */
bool openRecordingFile(RecordingFile &file, const char *path, bool keep, std::uint64_t &end, char *why,
                       std::size_t whySize);

/* Grow the file to start + size and map that part (start a multiple of
 * recordingWindowAlignment()). Never grows past the process's file-size
 * limit: that, a full disk or a failed mapping give false and the reason in
 * why. */
bool mapRecordingWindow(const RecordingFile &file, std::uint64_t start, std::size_t size, char *&window,
                        char *why, std::size_t whySize);
void unmapRecordingWindow(char *window, std::size_t size);

/* Cut the file at end and close it. */
void closeRecordingFile(RecordingFile &file, std::uint64_t end);

/* The alignment of a window's start in the file (the page size, or the
 * allocation granularity on Windows). */
std::size_t recordingWindowAlignment();

/* Whether the next window may be mapped ahead on a thread of the
 * recorder's own (not where the recording must end under the loader's
 * lock, where that thread could not be waited for). */
bool recordingWindowsMappedAhead();

/* The longest file this process may write (the file-size limit), or the
 * largest number where there is none. */
std::uint64_t recordingFileSizeLimit();

/* Hold the file at path (made empty when there is none; never a link) so
 * that the simulator's trace and a second recording leave it alone, without
 * changing what it holds. */
bool holdRecordingTarget(const char *path, std::intptr_t &handle, char *why, std::size_t whySize);
void releaseRecordingTarget(std::intptr_t &handle);

/* Whether the two paths name the same file (false when either is none). */
bool sameFile(const char *first, const char *second);

/* The file at path opened for reading in binary mode when it is a regular
 * file (a link to one is followed), never blocking on a FIFO; null and the
 * reason in why otherwise. */
std::FILE *openRecordingForReading(const char *path, char *why, std::size_t whySize);

/* A file made at path, which must not exist yet (a link there counts),
 * opened for writing in binary mode; null and the reason in why otherwise. */
std::FILE *createNewFile(const char *path, char *why, std::size_t whySize);

/* The file at from put in place of the one at to (a link at to is
 * replaced, not followed), in one step where the platform can. */
bool replaceFile(const char *from, const char *to, char *why, std::size_t whySize);

} // namespace pexu

#endif /* PEXU_RECORDING_FILE_H */
