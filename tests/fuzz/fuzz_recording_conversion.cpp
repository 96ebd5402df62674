// libFuzzer target for the conversion of the recorder's own form into the
// dump users read: any bytes (behind a recorder's header, unless they bring
// one of their own) convert without a crash, and whatever dump comes out,
// whole or up to a damaged record, is one the simulator's replay reads
// without an error, with a step for each register access the reader gave.
#include "binary_recording.h"
#include "recording.h"
#include "recording_conversion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

std::string withHeader(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (pexurec::startsAsBinaryRecording(bytes.data(), bytes.size())) return bytes;
    pexurec::BinaryHeader header;
    header.dataAddress = 0x378;
    header.date = "2027-01-03 12:00:00 +0000";
    header.wrapped = "fuzz.so";
    return pexurec::binaryHeader(header) + bytes;
}

// The file's whole text.
std::string contents(std::FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes = withHeader(data, size);
    // The converter reads a path: a file in memory has one.
    const int input = memfd_create("fuzz.pexurec", MFD_CLOEXEC);
    if (input < 0) return 0;
    if (write(input, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(input);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(input);
    std::FILE *out = std::tmpfile();
    if (out == nullptr) {
        close(input);
        return 0;
    }
    pexurec::ConversionResult result;
    std::string why;
    const bool converted = pexurec::writeRecordingDump(path.c_str(), out, result, why);
    const std::string dump = contents(out);
    std::fclose(out);
    if (!converted) {
        close(input);
        if (why.empty()) fail("refused without a reason", bytes);
        return 0;
    }
    std::vector<std::string> errors;
    std::unique_ptr<pexusim::RecordingStream> recording =
        pexusim::recordingFromText(dump, "fuzz.vcd", errors);
    if (recording == nullptr) fail("the dump is refused by the replay", errors.empty() ? dump : errors[0]);
    // The accesses the converter wrote, counted from its input again.
    std::uint64_t accesses = 0;
    pexurec::BinaryRecordingReader reader;
    pexurec::RecordedEvent event;
    if (!reader.open(path.c_str(), why)) fail("not read again", why);
    while (reader.next(event)) accesses += event.kind != pexurec::RecordKind::Other ? 1 : 0;
    std::uint64_t steps = 0;
    for (const pexusim::RecordedStep *step = recording->next(); step != nullptr; step = recording->next())
        steps += step->access != pexusim::AccessKind::Elsewhere ? 1 : 0;
    close(input);
    if (steps != accesses) fail("another count of accesses in the dump", dump);
    return 0;
}
