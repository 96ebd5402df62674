// The bus layer and the settings file, top-down: port binding and its
// report, the bus cycle, the framed transaction, the configuration handshake
// and the presence probe, then the settings file reader and writer.
//
// The bus code reaches the port only through the bound Inp32/Out32 (and
// the library's batch of waiting reads where it has one) and the
// platform only through platform/ (the loader table, the settings file's
// opening), so the same protocol path runs against real hardware, the
// simulated bus and the tests' fake ports.
//
// Every export that runs code from outside (a port library, which may be
// C++ and throw) or allocates is guarded (c_boundary.h): no exception
// leaves the library. The settings functions call only the C library.
#include "pexu.h"

#include "module_state.h"

#include "bus_wire.h"
#include "c_boundary.h"
#include "compiler.h"
#include "loader.h"
#include "pexu_setting_ranges.h"
#include "pexu_settings_keys.h"
#include "port_binding.h"
#include "regular_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace pexu {

int open = 0;
void *hLib = nullptr;
PortReadFn inp32 = nullptr;
PortWriteFn oup32 = nullptr;

} // namespace pexu

namespace {

// The bound library's batch of discarded reads, or null: set with inp32.
PortDiscardReadsFn discardReads = nullptr;

} // namespace

using namespace pexu;
using namespace pexu::wire;

// ==== Port binding ===========================================================

extern "C" PEXU_API int PEXU_Init(int port) {
    if (open) return 1;
    PortBinding binding;
    // A library that throws from its driver check is no binding, and
    // bindPortLibrary leaves it unloaded; the idle cycle is guarded itself.
    if (!guarded(false, [&] { return bindPortLibrary(activeLoader(), PEXU_PORT_LIBRARY_VARIABLE, binding); }))
        return 0;
    hLib = binding.handle;
    inp32 = binding.read;
    oup32 = binding.write;
    discardReads = binding.discardReads;
    open = 1;
    PEXU_ReadWrite(port, 0, 0, 0, 0); // idle cycle: bus at 0x00
    return 1;
}

extern "C" PEXU_API void PEXU_Close(void) {
    if (!open) return;
    activeLoader().close(hLib);
    open = 0;
}

extern "C" PEXU_API int PEXU_IsOpen(void) { return open ? 1 : 0; }

// ==== Binding report ==========================================================

namespace {

void copyText(const char *from, char *text, int size) {
    if (text != nullptr && size > 0) std::snprintf(text, static_cast<std::size_t>(size), "%s", from);
}

// Out of memory, or a candidate that threw: a report in the report's own
// form that needs no allocation.
constexpr const char *kUnreportedLibrary = "not reported (out of memory, or a candidate that failed)";
constexpr const char *kUnreportedResult = "no binding: the report could not be made";

} // namespace

extern "C" PEXU_API int PEXU_DescribeBinding(char *text, int size) {
    return PEXU_BindingReport(nullptr, 0, nullptr, 0, text, size);
}

extern "C" PEXU_API int PEXU_BindingReport(int *facts, int count, char *entries, int entriesSize, char *text,
                                           int textSize) {
    int known[PEXU_BINDING_FACTS] = {0};
    int binds = 0;
    try {
        const BindingReport report = reportPortBinding(activeLoader(), PEXU_PORT_LIBRARY_VARIABLE, open != 0);
        reportFacts(report, known);
        copyText(reportEntries(report).c_str(), entries, entriesSize);
        copyText(reportText(report).c_str(), text, textSize);
        binds = report.outcome == BindingOutcome::Binds ? 1 : 0;
    } catch (...) {
        char line[512];
        std::snprintf(line, sizeof line, "%s\n%s\n", kUnreportedLibrary, kUnreportedResult);
        copyText(line, entries, entriesSize);
        for (int &fact : known) fact = 0;
        known[PEXU_BINDING_ENTRIES_SIZE] = static_cast<int>(std::strlen(line) + 1);
        std::snprintf(line, sizeof line, "port library: %s\nresult: %s\nbound now: %s\n", kUnreportedLibrary,
                      kUnreportedResult, open ? "yes" : "no");
        copyText(line, text, textSize);
        known[PEXU_BINDING_TEXT_SIZE] = static_cast<int>(std::strlen(line) + 1);
        known[PEXU_BINDING_OUTCOME] = PEXU_BINDING_UNREPORTED;
        known[PEXU_BINDING_DIAGNOSIS] = -1;
        known[PEXU_BINDING_BOUND_NOW] = open ? 1 : 0;
    }
    for (int i = 0; facts != nullptr && i < count && i < PEXU_BINDING_FACTS; ++i) facts[i] = known[i];
    return binds;
}

// ==== Bus cycle ===============================================================

namespace {

// The port as one cycle uses it, worked out once per call of the bus: the
// bound functions (copied, so no port call can make the compiler fetch them
// again), both addresses and the chip-select bit.
struct BusLines {
    PortWriteFn write;
    PortReadFn read;
    PortDiscardReadsFn discardReads; // null: the waits are single reads
    short dataAddress;
    short statusAddress;
    unsigned chipSelect;
};

// I/O addresses travel as 16-bit values: the low 16 bits of port and of
// port + 1 (computed without signed overflow).
short ioAddress(int port, unsigned offset) {
    const unsigned address = (static_cast<unsigned>(port) + offset) & 0xFFFFu;
    return static_cast<short>(static_cast<unsigned short>(address));
}

BusLines busLines(int port, int cs) {
    return BusLines{oup32, inp32, discardReads, ioAddress(port, 0), ioAddress(port, 1), chipSelectBit(cs)};
}

// The waiting reads of a cycle: one call for them all where the library
// can batch them (the simulated bus), else one read each, which on a real
// port is the bus's timing.
PEXU_ALWAYS_INLINE void waitReads(const BusLines &lines, int delay) {
    if (delay <= 0) return;
    if (lines.discardReads != nullptr) return lines.discardReads(lines.statusAddress, delay);
    for (int i = 0; i < delay; ++i) lines.read(lines.statusAddress);
}

// One cycle: select and nibble out (with a clock pulse when asked, select
// and nibble held across its falling edge), delay waiting reads, one sample.
// Inlined into every caller, so a frame is straight-line port calls.
PEXU_ALWAYS_INLINE int cycle(const BusLines &lines, unsigned chipSelect, unsigned nibble, bool clock,
                             int delay) {
    const unsigned byte = dataByte(chipSelect, nibble);
    if (clock) lines.write(lines.dataAddress, static_cast<short>(byte | kClockBit));
    lines.write(lines.dataAddress, static_cast<short>(byte));
    waitReads(lines, delay);
    return replyNibbleOf(static_cast<unsigned short>(lines.read(lines.statusAddress)));
}

} // namespace

extern "C" PEXU_API int PEXU_ReadWrite(int port, int nibble, int cs, int clock, int delay) {
    // After a close the pointers still name the released library.
    if (!open) return 0;
    return guarded(0, [=] {
        const BusLines lines = busLines(port, cs);
        return cycle(lines, lines.chipSelect, static_cast<unsigned>(nibble), clock != 0, delay);
    });
}

// ==== Framed transaction ======================================================

namespace {

constexpr int kAttempts = 3;
constexpr unsigned kNoChip = 0;

// One attempt: nine cycles; true when the device's check matched ours.
bool runFrame(const BusLines &lines, unsigned device, unsigned endpoint, unsigned value, int speedfactor,
              int pausefactor, int &received) {
    const unsigned cs = lines.chipSelect;
    cycle(lines, cs, 0, false, speedfactor);
    cycle(lines, cs, device, true, speedfactor);
    cycle(lines, cs, endpoint, true, speedfactor);
    int check = static_cast<int>(device ^ endpoint);
    int word = 0;
    for (int index = 3; index >= 0; --index) {
        const int sent = nibbleOfWord(value, index);
        const int reply = cycle(lines, cs, static_cast<unsigned>(sent), true, speedfactor);
        check ^= sent ^ reply;
        word = (word << 4) | reply;
    }
    const int deviceCheck = cycle(lines, cs, static_cast<unsigned>(check), true, speedfactor);
    cycle(lines, kNoChip, 0, false, pausefactor); // deselect and pause, good or bad
    received = word;
    return deviceCheck == check;
}

// PEXU_Transaction without the exported entry, for the handshake and the
// probe.
int transaction(int port, int cs, int device, int endpoint, int value, int speedfactor, int pausefactor) {
    if (!open) return -1;
    const BusLines lines = busLines(port, cs);
    const unsigned deviceNibble = static_cast<unsigned>(device) & kNibbleMask;
    const unsigned endpointNibble = static_cast<unsigned>(endpoint) & kNibbleMask;
    const unsigned word = static_cast<unsigned>(value) & 0xFFFFu;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        int received = 0;
        if (runFrame(lines, deviceNibble, endpointNibble, word, speedfactor, pausefactor, received))
            return received;
    }
    return -1;
}

} // namespace

extern "C" PEXU_API int PEXU_Transaction(int port, int cs, int device, int endpoint, int value,
                                         int speedfactor, int pausefactor) {
    return guarded(-1,
                   [=] { return transaction(port, cs, device, endpoint, value, speedfactor, pausefactor); });
}

// ==== Configuration handshake =================================================

namespace {

constexpr int kMaxReadings = 10000;
constexpr int kFailedReading = -1;

} // namespace

namespace {

int configTransaction(int port, int cs, int device, int address, int value, int speedfactor,
                      int pausefactor) {
    if (!open) return -1;
    auto transact = [&](int endpoint, int word) {
        return transaction(port, cs, device, endpoint, word, speedfactor, pausefactor);
    };
    transact(kCommandEndpoint, kReadyWord);

    // A failed poll (-1) is not the ready reading.
    bool ready = false;
    for (int reading = 0; reading < kMaxReadings && !ready; ++reading)
        ready = transact(kStatusEndpoint, kReadyWord) == kReadyWord;
    if (!ready) return -1;

    // Only the low 16 bits of a transaction's value travel, so the command
    // word is the low bytes of address and value.
    const int command = ((address & 0xFF) << 8) | (value & 0xFF);
    const int commandHighByte = command & 0xFF00;
    transact(kCommandEndpoint, command);

    // A failed reading counts as one that did not match: its high byte
    // would pass for address 255's acknowledgement.
    for (int reading = 0; reading < kMaxReadings; ++reading) {
        const int result = transact(kStatusEndpoint, kReadyWord);
        if (result != kFailedReading && (result & 0xFF00) == commandHighByte) return result & 0xFF;
    }
    transact(kStatusEndpoint, kReadyWord); // one reading more, not compared
    return -1;
}

} // namespace

extern "C" PEXU_API int PEXU_ConfigTransaction(int port, int cs, int device, int address, int value,
                                               int speedfactor, int pausefactor) {
    return guarded(
        -1, [=] { return configTransaction(port, cs, device, address, value, speedfactor, pausefactor); });
}

// ==== Presence probe ==========================================================

namespace {

// The default link's timing (pexu_setting_ranges.h) is this probe's.
constexpr int kProbeSpeedfactor = settingRange(kSpeedfactorSetting).fallback;
constexpr int kProbePausefactor = settingRange(kPausefactorSetting).fallback;
// Distinct nibbles, so neither pattern can come from status lines stuck at
// one level.
constexpr int kProbePatternA = 0x5A3C;
constexpr int kProbePatternB = 0xC3A5;

} // namespace

extern "C" PEXU_API int PEXU_DeviceExists(int port, int cs, int device) {
    return guarded(-1, [=] {
        auto echo = [&](int value) {
            return transaction(port, cs, device, kEchoEndpoint, value, kProbeSpeedfactor, kProbePausefactor);
        };
        echo(kProbePatternA);
        const int afterA = echo(kProbePatternB);
        const int afterB = echo(0);
        return (afterA == kProbePatternA && afterB == kProbePatternB) ? 0 : -1;
    });
}

// ==== Settings file ===========================================================

namespace {

constexpr int kLineBufferSize = 255; // at most 254 characters per piece
constexpr char kCommentMark = '#';

bool isLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

bool isAtoiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// atoi() as the file format defines it, saturating to the nearest int where
// atoi() itself would be undefined.
int convertValue(const char *text) {
    while (isAtoiSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            // The remaining digits cannot bring the value back in range.
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Scan one piece of the file for key; true and the value text when the line
// is an entry for key that carries a value.
bool matchEntry(const char *line, const char *key, char *value) {
    enum State { Key = 1, SpacesBefore, Equals, SpacesAfter, Value };
    State state = Key;
    std::size_t valueLength = 0;
    for (std::size_t i = 0; !isLineEnd(line[i]); ++i) {
        const char c = line[i];
        if (state == Key) {
            if (key[i] != '\0') {
                if (c != key[i]) return false;
                continue;
            }
            if (c != '=' && c != ' ') return false;
            state = SpacesBefore;
        }
        // No else: the character that ends one state is examined by the
        // next, so one character can move through several states.
        if (state == SpacesBefore && c != ' ') state = Equals;
        if (state == Equals && c != '=') state = SpacesAfter;
        if (state == SpacesAfter && c != ' ') state = Value;
        if (state == Value) value[valueLength++] = c;
    }
    value[valueLength] = '\0';
    return state == Value;
}

// Set in the buffer's last byte before each fgets: any byte but NUL.
constexpr char kUnfilled = 1;

// After fgets into a buffer whose last byte was kUnfilled: true when the
// piece filled the buffer without reaching its line end, so the next piece
// continues its line. Told by the buffer's last bytes, not by the piece's
// length, which a NUL byte in the file would shorten.
bool stopsInsideItsLine(const char (&line)[kLineBufferSize]) {
    return line[kLineBufferSize - 1] == '\0' && line[kLineBufferSize - 2] != '\n';
}

} // namespace

extern "C" PEXU_API int PEXU_ReadConfigFile_Int(const char *path, const char *key, int fallback) {
    int value = fallback, present = 0;
    PEXU_ReadConfigFile_Keys(path, &key, 1, &value, &present);
    return present ? value : fallback;
}

extern "C" PEXU_API int PEXU_ReadConfigFile_Keys(const char *path, const char *const *keys, int count,
                                                 int *values, int *present) {
    if (keys == nullptr || values == nullptr || present == nullptr || count < 0) return 0;
    for (int i = 0; i < count; ++i) present[i] = 0;
    if (path == nullptr) return 0;
    // A FIFO would block the host and a device never end: only a regular
    // file counts as a settings file.
    std::FILE *file = openRegularFileForReading(path);
    if (file == nullptr) return 0;
    char line[kLineBufferSize];
    char value[kLineBufferSize];
    // A line is read in pieces of at most 254 characters; only its first
    // piece is examined, so no key wakes in the tail of a long comment or
    // of any other long line.
    bool lineOpen = false; // the piece before stopped inside its line
    for (;;) {
        line[kLineBufferSize - 1] = kUnfilled;
        if (std::fgets(line, sizeof line, file) == nullptr) break;
        const bool tailOfALine = lineOpen;
        lineOpen = stopsInsideItsLine(line);
        if (tailOfALine || line[0] == kCommentMark) continue;
        // The last entry for a key is the one that counts.
        for (int i = 0; i < count; ++i) {
            if (keys[i] == nullptr || !matchEntry(line, keys[i], value)) continue;
            values[i] = convertValue(value);
            present[i] = 1;
        }
    }
    std::fclose(file);
    return 1;
}

extern "C" PEXU_API void PEXU_WriteConfigFile(const char *path, const char *suffix, int port, int cs,
                                              int speedfactor, int pausefactor) {
    if (path == nullptr) return;
    if (suffix == nullptr) suffix = "";
    // A link planted at the file would have the host overwrite what it
    // points to, and a FIFO would hold init for ever: only a regular file,
    // or none, is written.
    std::FILE *file = openRegularFileForRewriting(path);
    if (file == nullptr) return;
    const int values[kLinkSettingCount] = {port, cs, speedfactor, pausefactor};
    for (int setting = 0; setting < kLinkSettingCount; ++setting)
        std::fprintf(file, "%s%s=%d\n", kSettingKeys[setting].global, suffix, values[setting]);
    finishRewriting(file);
}
