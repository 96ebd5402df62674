/*
 * The file a recording streams into, written through a window of it mapped
 * into memory: what has been written lies in the system's page cache, not
 * in the process, so it reaches the file however the process ends (a
 * crash, a kill, an exit without clean-up); only a machine that stops
 * before writing its cache back loses it. While a window is mapped the
 * file is grown to the window's end; the part past what was written holds
 * newlines, which a reader of the text skips, until the file is closed and
 * cut to its length. One file per platform (recording_file_posix.cpp,
 * recording_file_windows.cpp).
 */
#ifndef PEXU_RECORDING_FILE_H
#define PEXU_RECORDING_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace pexu {

/* What fills a window past the written text. */
constexpr char kRecordingPadding = '\n';

struct RecordingFile {
    char *window = nullptr;        // the mapped part of the file, or null
    std::uint64_t windowStart = 0; // its offset in the file
    std::size_t windowSize = 0;
    std::intptr_t handle = -1; // the platform's open file, -1 when closed
};

/* Whether a recording could be written at path (a regular file or none
 * yet, in a folder that takes one, not held by another recording), without
 * changing what is there; false and the reason in why otherwise. */
bool canRecordTo(const char *path, char *why, std::size_t whySize);

/* Open path for a recording, held so that no second recording writes to
 * it: emptied, or with keep its contents kept. end receives the length of
 * what it holds. False and the reason in why when it cannot be opened. */
bool openRecordingFile(RecordingFile &file, const char *path, bool keep, std::uint64_t &end, char *why,
                       std::size_t whySize);

/* Map the window of size bytes (a multiple of recordingWindowAlignment())
 * that holds offset end, replacing the one mapped, the file grown to the
 * window's end and the window past end filled with kRecordingPadding.
 * False and the reason in why, with no window mapped, when that fails. */
bool mapRecordingWindow(RecordingFile &file, std::uint64_t end, std::size_t size, char *why,
                        std::size_t whySize);

/* Take a window the platform has just mapped: the file's part from start
 * on, of size bytes, its text ending at end; the rest gets the padding. */
inline void adoptRecordingWindow(RecordingFile &file, void *window, std::uint64_t start, std::size_t size,
                                 std::uint64_t end) {
    file.window = static_cast<char *>(window);
    file.windowStart = start;
    file.windowSize = size;
    const std::size_t written = static_cast<std::size_t>(end - start);
    std::memset(file.window + written, kRecordingPadding, size - written);
}

/* Unmap the window, cut the file at end and close it. */
void closeRecordingFile(RecordingFile &file, std::uint64_t end);

/* A file made at path, which must not exist yet (a link there counts),
 * opened for writing in binary mode; null and the reason in why otherwise. */
std::FILE *createNewFile(const char *path, char *why, std::size_t whySize);

/* The file at from put in place of the one at to (a link at to is
 * replaced, not followed), in one step where the platform can. */
bool replaceFile(const char *from, const char *to, char *why, std::size_t whySize);

/* The alignment of a window's start in the file (the page size, or the
 * allocation granularity on Windows). */
std::size_t recordingWindowAlignment();

} // namespace pexu

#endif /* PEXU_RECORDING_FILE_H */
