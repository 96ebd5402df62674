// Opening a recording: the file must be a regular one; its first bytes say
// whether it is a dump or the recorder's own form.
#include "recording.h"

#include "regular_file.h"
#include "word_scanner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pexusim {

std::string quotedText(const char *text, std::size_t size, std::size_t limit) {
    std::string shown;
    for (std::size_t i = 0; i < size; ++i) {
        if (i == limit) return shown + "...";
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += static_cast<char>(byte);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
        shown += escaped;
    }
    return shown;
}

std::unique_ptr<RecordingStream> openRecording(const char *path, std::vector<std::string> &errors) {
    pexu::OpenProblem problem = pexu::OpenProblem::None;
    std::FILE *file = pexu::openRegularFileForReading(path, pexu::FileMode::Binary, &problem);
    const int openError = errno;
    if (file == nullptr) {
        errors.push_back(
            quotedText(path, std::strlen(path)) + ":0: " +
            (problem == pexu::OpenProblem::NotARegularFile
                 ? std::string("not a regular file (a FIFO, a device or a folder)")
                 : std::string("cannot open the recording (a regular file): ") + std::strerror(openError)));
        return nullptr;
    }
    char first[8];
    const std::size_t got = std::fread(first, 1, sizeof first, file);
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        errors.push_back(quotedText(path, std::strlen(path)) + ":0: cannot read the recording");
        return nullptr;
    }
    if (startsAsRecordersOwnForm(first, got)) return openBinaryRecording(file, path, errors);
    return openDump(std::unique_ptr<ByteSource>(new FileSource(file)), path, errors, StepKeeping());
}

std::unique_ptr<RecordingStream> recordingFromText(const std::string &text, const std::string &source,
                                                   std::vector<std::string> &errors,
                                                   const StepKeeping &keeping) {
    return openDump(std::unique_ptr<ByteSource>(new TextSource(text)), source, errors, keeping);
}

} // namespace pexusim
