// libFuzzer target for the reader of recorded sessions and the replay on
// top of it. Any text is either read with no error line or refused with
// every error as "source:line: reason"; a recording that reads is
// replayed against one frame of host accesses, which either matches or
// names its divergence, and whose summary names the recording.
#include "recording.h"
#include "replay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kSource = "fuzz.vcd";
constexpr int kPort = 0x378;

void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// A frame as the bus core writes it: chip select 1, device 1, endpoint 2,
// value 0, each nibble clocked, a status read after each cycle.
void runFrame(pexusim::Replay &replay) {
    const std::uint8_t nibbles[] = {1, 2, 0, 0, 0, 0, 3};
    replay.write(kPort, 0x04);
    replay.read(kPort + 1);
    for (std::uint8_t nibble : nibbles) {
        const auto data = static_cast<std::uint8_t>(0x04 | (nibble << 4));
        replay.write(kPort, static_cast<std::uint8_t>(data | 0x08));
        replay.write(kPort, data);
        replay.read(kPort + 1);
    }
    replay.write(kPort, 0x00);
    replay.read(kPort + 1);
}

} // namespace

// The recorder's own form, read from memory: it is checked through (a
// file in memory cannot be opened again to be replayed).
void readOwnForm(const std::string &bytes) {
    std::string copy = bytes;
    std::FILE *file = fmemopen(&copy[0], copy.size(), "rb");
    if (file == nullptr) return;
    std::vector<std::string> errors;
    if (pexusim::openBinaryRecording(file, kSource, errors) == nullptr && errors.empty())
        fail("own form refused without a reason", bytes);
    for (const std::string &e : errors)
        for (const char c : e)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                fail("error with a byte that is not printable", e);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (pexusim::startsAsRecordersOwnForm(text.data(), text.size())) {
        readOwnForm(text);
        return 0;
    }
    std::vector<std::string> errors;
    std::unique_ptr<pexusim::RecordingStream> recording = pexusim::recordingFromText(text, kSource, errors);
    if ((recording != nullptr) != errors.empty()) fail("result and errors disagree", text);
    for (const std::string &e : errors) {
        if (e.compare(0, std::string(kSource).size() + 1, std::string(kSource) + ":") != 0)
            fail("error without its source", e);
        for (const char c : e)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                fail("error with a byte that is not printable", e);
    }
    if (!recording) return 0;
    // Steps kept in memory, and the same read again from the text or (every
    // other input, by its length) kept in a scratch file from the start.
    std::vector<std::string> again;
    std::unique_ptr<pexusim::RecordingStream> reread =
        pexusim::recordingFromText(text, kSource, again, pexusim::StepKeeping{0, size % 2 == 1});
    if (!reread) fail("refused when read again", text);
    std::uint64_t steps = 0, lastTime = 0;
    for (const pexusim::RecordedStep *step = recording->next(); step != nullptr; step = recording->next()) {
        if (steps > 0 && step->time < lastTime) fail("steps out of order", text);
        const pexusim::RecordedStep *same = reread->next();
        if (same == nullptr || same->time != step->time || same->data != step->data ||
            same->status != step->status || same->access != step->access ||
            same->dataChanged != step->dataChanged || same->statusChanged != step->statusChanged)
            fail("another step when read again", text);
        lastTime = step->time;
        ++steps;
    }
    if (reread->next() != nullptr) fail("more steps when read again", text);
    if (steps != recording->facts().steps) fail("another count of steps when read again", text);
    if (!recording->rewind()) fail("rewind", text);
    pexusim::forgetReplaySession();
    pexusim::Replay replay(kPort, std::move(recording));
    runFrame(replay);
    const std::string summary = replay.summary();
    if (summary.find(std::string("replay of ") + kSource) == std::string::npos) fail("summary", summary);
    if ((replay.state() == pexusim::ReplayState::Diverged) != (replay.divergenceAccess() != 0))
        fail("divergence without its access", summary);
    return 0;
}
