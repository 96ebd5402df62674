// The recorder's cold paths: binding the wrapped library, opening (or
// continuing) the recording, moving the mapped window, ending with the
// dump, and the account of it all.
#include "recorder.h"

#include "bus_wire.h"
#include "host.h"
#include "pexurec.h"
#include "pexusim.h"
#include "recording_conversion.h"
#include "this_process.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace pexurec {

Recorder theRecorder;

namespace {

// What a recording leaves in the environment for a later binding in the
// same process to continue it.
struct Session {
    unsigned long process = 0;
    std::uint64_t start = 0, last = 0, accesses = 0;
    unsigned registers = 0; // data | status << 8, as last recorded
    unsigned dataAddress = 0;
    unsigned stopped = 0; // the recording stopped: not to be continued
    std::string path;
};

std::string sessionText(const Session &s) {
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%lu %" PRIu64 " %" PRIu64 " %" PRIu64 " %u %u %u ", s.process,
                  s.start, s.last, s.accesses, s.registers, s.dataAddress, s.stopped);
    return numbers + s.path;
}

bool readSession(Session &s) {
    const char *text = pexu::namedLibrary(PEXUREC_SESSION_VARIABLE);
    int consumed = 0;
    if (text == nullptr ||
        std::sscanf(text, "%lu %" SCNu64 " %" SCNu64 " %" SCNu64 " %u %u %u %n", &s.process, &s.start,
                    &s.last, &s.accesses, &s.registers, &s.dataAddress, &s.stopped, &consumed) != 7)
        return false;
    s.path = text + consumed;
    return true;
}

std::string localDate() {
    const std::time_t now = std::time(nullptr);
    char date[64] = "";
    if (const std::tm *local = std::localtime(&now))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", local);
    return date;
}

std::string indented(const std::string &text, const char *indent) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out += indent + text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// This process's own session for path: a binding after a release
// continues it.
bool ownSession(Session &s, const std::string &path) {
    return readSession(s) && s.process == pexu::currentProcessId() && s.path == path;
}

// The first bytes of the file at path ("" when it is empty or none).
std::string fileStart(const std::string &path) {
    char bytes[64];
    std::size_t size = 0;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        size = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    return std::string(bytes, size);
}

// A dump starts with a section keyword ("$date", "$timescale": a "$" and
// lower-case letters, then a blank), the recorder's own form with its
// magic.
bool holdsARecording(const std::string &start) {
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return true;
    const std::size_t word = start.find_first_not_of("abcdefghijklmnopqrstuvwxyz", first + 1);
    return (start[first] == '$' && word > first + 1 && word < start.size() &&
            std::strchr(" \t\r\n", start[word]) != nullptr) ||
           startsAsBinaryRecording(start.data(), start.size());
}

// Whether the live file at path is a recording in the recorder's own form
// that ends with the end record: it ended and got its dump. Read record by
// record: a recording cut after its last record (a file-size limit) may end
// in the end record's two bytes by chance.
bool endedWithItsDump(const std::string &path) {
    std::error_code unknown;
    if (!std::filesystem::exists(path, unknown)) return true; // none
    BinaryRecordingReader reader;
    std::string why;
    if (!reader.open(path.c_str(), why)) return false;
    RecordedEvent event;
    while (reader.next(event)) {
    }
    return reader.ended() && reader.problem().empty();
}

// A line where the user looks: the host's console, or standard error.
void report(const std::string &line) {
    const pexu::HostConsole console = pexu::platformHostLookup().console();
    if (console.print != nullptr)
        console.print("%s", line.c_str());
    else
        std::fprintf(stderr, "%s", line.c_str());
}

} // namespace

bool Recorder::settle() {
    // Asked while binding: the wrapped library's own check called back here.
    if (state_ == State::Binding) wrapsItself_ = true;
    return state_ == State::Unbound && bind();
}

bool Recorder::bind() {
    state_ = State::Binding;
    try {
        problem_ = bindingProblem();
    } catch (...) {
        problem_ = "out of memory";
    }
    state_ = problem_.empty() ? State::Ready : State::Refused;
    return problem_.empty();
}

std::string Recorder::bindingProblem() {
    const char *path = pexu::namedLibrary(PEXUREC_FILE_VARIABLE);
    if (path == nullptr) return std::string("no file to record to: ") + PEXUREC_FILE_VARIABLE + " is unset";
    path_ = path;
    live_ = liveRecordingPath(path_);
    std::string problem = targetProblem();
    if (!problem.empty()) return problem;
    const pexu::Loader &loader = pexu::platformLoader();
    if (!pexu::bindPortLibrary(loader, PEXUREC_PORT_LIBRARY_VARIABLE, wrapped_)) {
        wrapped_ = pexu::PortBinding();
        return wrapsItself_ ? std::string(PEXUREC_PORT_LIBRARY_VARIABLE) + " names the recorder itself"
                            : "the port library it wraps does not bind";
    }
    char wrapped[4096];
    loader.pathOf(wrapped_.handle, wrapped, sizeof wrapped);
    wrappedPath_ = wrapped;
    return {};
}

std::string Recorder::targetProblem() {
    char why[4352] = "";
    if (!pexu::canRecordTo(path_.c_str(), why, sizeof why) ||
        !pexu::canRecordTo(live_.c_str(), why, sizeof why))
        return why;
    const char *replayed = pexu::namedLibrary(PEXUSIM_REPLAY_VARIABLE);
    if (replayed != nullptr &&
        (pexu::sameFile(replayed, path_.c_str()) || pexu::sameFile(replayed, live_.c_str())))
        return path_ + ": is the recording the simulated bus replays (" PEXUSIM_REPLAY_VARIABLE
                       "): a recording never overwrites it";
    Session session;
    if (ownSession(session, path_)) {
        stopped_ = session.stopped != 0;
        return {};
    }
    const char *overwrite = pexu::namedLibrary(PEXUREC_OVERWRITE_VARIABLE);
    const bool overwriting = overwrite != nullptr && std::strcmp(overwrite, "1") == 0;
    const std::string liveStart = fileStart(live_);
    // The live file too: another name of a file (a hard link) is emptied
    // in place.
    const bool liveIsOwnForm = startsAsBinaryRecording(liveStart.data(), liveStart.size());
    const auto notARecording = [](const std::string &file) {
        return file + ": holds something that is not a recording, which is not overwritten unless " +
               PEXUREC_OVERWRITE_VARIABLE + "=1";
    };
    if (!overwriting && !holdsARecording(fileStart(path_))) return notARecording(path_);
    if (!overwriting && !liveStart.empty() && !liveIsOwnForm) return notARecording(live_);
    if (liveIsOwnForm && !endedWithItsDump(live_))
        return live_ + ": holds a recording that did not end (its process was killed or crashed?): " +
               "\"pexu recording " + path_ + "\" makes its dump; remove it to record afresh";
    return {};
}

bool Recorder::beginRecording(short address, bool isWrite) {
    if (!ready()) return false;
    if (state_ == State::Recording) return true;
    if (state_ == State::Passing) return false;
    if (stopped_) {
        state_ = State::Passing;
        problem_ =
            "the recording to " + path_ + " stopped earlier: it is not started again over what it holds";
        return false;
    }
    const auto at = static_cast<std::uint16_t>(address);
    try {
        return startFile(isWrite ? at : static_cast<std::uint16_t>(at - 1));
    } catch (...) {
        stop("out of memory");
        return false;
    }
}

bool Recorder::startFile(std::uint16_t dataAddress) {
    Session session;
    bool continuing = ownSession(session, path_) && endedWithItsDump(live_);
    char why[4352] = "";
    std::uint64_t end = 0;
    std::error_code unknown;
    madeTarget_ = !std::filesystem::exists(std::filesystem::symlink_status(path_, unknown));
    if (!pexu::holdRecordingTarget(path_.c_str(), target_, why, sizeof why) ||
        !pexu::openRecordingFile(file_, live_.c_str(), continuing, end, why, sizeof why)) {
        stop(why);
        return false;
    }
    keptEnd_ = end;
    process_ = pexu::currentProcessId();
    // The end record gives way to what follows.
    continuing = continuing && end >= kEndRecordBytes;
    if (continuing) end -= kEndRecordBytes;
    state_ = State::Recording;
    if (!firstWindow(end)) return false;
    if (continuing) {
        std::memset(cursor_, 0, kEndRecordBytes);
        clock_.startAt(session.start);
        last_ = session.last;
        accesses_ = session.accesses;
        data_ = static_cast<std::uint8_t>(session.registers & 0xFF);
        status_ = static_cast<std::uint8_t>((session.registers >> 8) & 0xFF);
        dataAddress_ = static_cast<std::uint16_t>(session.dataAddress);
        continued_ = true;
        if (static_cast<std::size_t>(limit_ - cursor_) < kMaxRecordBytes && !nextWindow()) return false;
        cursor_ = putOtherRecord(cursor_, OtherKind::BoundAgain, 0, 0, 0);
    } else {
        BinaryHeader header;
        header.dataAddress = dataAddress;
        header.date = localDate();
        header.wrapped = wrappedPath_;
        const std::string bytes = binaryHeader(header);
        if (bytes.size() > static_cast<std::size_t>(limit_ - cursor_)) {
            stop("the header does not fit in a window");
            return false;
        }
        std::memcpy(cursor_, bytes.data(), bytes.size());
        cursor_ += bytes.size();
        last_ = accesses_ = 0;
        data_ = status_ = 0;
        dataAddress_ = dataAddress;
        // The recording's time starts at its first access.
        clock_.startAt(steadyNanoseconds());
    }
    statusAddress_ = static_cast<std::uint16_t>(dataAddress_ + 1);
    return true;
}

// The window's size at start: kWindowSize, or less where the file-size
// limit is nearer (growing past it would raise a signal that ends the
// process); 0 at the limit.
std::size_t Recorder::windowSizeAt(std::uint64_t start) {
    const std::uint64_t limit = pexu::recordingFileSizeLimit();
    if (limit >= start + kWindowSize) return kWindowSize;
    std::uint64_t room = limit > start ? limit - start : 0;
    room -= room % pexu::recordingWindowAlignment();
    return room > kMaxRecordBytes + kEndRecordBytes ? static_cast<std::size_t>(room) : 0;
}

bool Recorder::mapWindow(std::uint64_t start, std::size_t &size, char *&window, std::string &why) {
    window = nullptr;
    if (size == 0) {
        why = "the file-size limit (ulimit -f) is reached";
        return false;
    }
    return mapWindowThatFits(file_, start, size, window, why);
}

// The window after the one at start, asked of the thread that maps ahead.
void Recorder::askAhead(char *left, std::size_t leftSize) {
    const std::uint64_t start = windowStart_ + windowSize_;
    const std::size_t size = windowSizeAt(start);
    nextSize_ = size;
    if (size != 0)
        ahead_.request(start, size, left, leftSize);
    else
        pexu::unmapRecordingWindow(left, leftSize);
}

bool Recorder::firstWindow(std::uint64_t end) {
    windowStart_ = end - end % pexu::recordingWindowAlignment();
    windowSize_ = windowSizeAt(windowStart_);
    std::string why;
    if (end - windowStart_ + kEndRecordBytes > windowSize_ ||
        !mapWindow(windowStart_, windowSize_, window_, why)) {
        window_ = nullptr;
        stop(why.empty() ? "the file-size limit (ulimit -f) is reached" : why);
        return false;
    }
    cursor_ = window_ + (end - windowStart_);
    limit_ = window_ + windowSize_ - kEndRecordBytes;
    if (ahead_.start(file_)) askAhead(nullptr, 0);
    return true;
}

bool Recorder::nextWindow() {
    if (window_ == nullptr) return false;
    char *next = nullptr;
    std::string why;
    const std::uint64_t start = windowStart_ + windowSize_;
    std::size_t size = windowSizeAt(start);
    if (ahead_.running()) {
        if (nextSize_ != 0) ahead_.take(next, size, why);
    } else {
        mapWindow(start, size, next, why);
    }
    if (next == nullptr) {
        stop(why.empty() ? "the file-size limit (ulimit -f) is reached" : why);
        return false;
    }
    // The rest of this window is skipped by the reader.
    std::memset(cursor_, kFillerByte, static_cast<std::size_t>(window_ + windowSize_ - cursor_));
    char *left = window_;
    const std::size_t leftSize = windowSize_;
    window_ = next;
    windowStart_ = start;
    windowSize_ = size;
    cursor_ = window_;
    limit_ = window_ + windowSize_ - kEndRecordBytes;
    if (ahead_.running())
        askAhead(left, leftSize);
    else
        pexu::unmapRecordingWindow(left, leftSize);
    return true;
}

std::uint64_t Recorder::fileEnd() const {
    return window_ == nullptr ? 0 : windowStart_ + static_cast<std::uint64_t>(cursor_ - window_);
}

void Recorder::putElsewhere(OtherKind kind, std::uint64_t delta, std::uint16_t address, short value) {
    if (static_cast<std::size_t>(limit_ - cursor_) < kMaxRecordBytes && !nextWindow()) return;
    cursor_ = putOtherRecord(cursor_, kind, delta, address, static_cast<std::uint8_t>(value & 0xFF));
}

short Recorder::readUnrecorded(short address) {
    return wrapped_.read != nullptr ? wrapped_.read(address) : static_cast<short>(pexu::wire::kIdleStatus);
}

void Recorder::writeUnrecorded(short address, short value) {
    if (wrapped_.write != nullptr) wrapped_.write(address, value);
}

void Recorder::stop(const std::string &why) {
    problem_ = "recording stopped: " + why;
    const bool recorded = state_ == State::Recording && window_ != nullptr;
    if (recorded) {
        closeLive();
        stopped_ = true;
        saveSession();
    } else {
        ahead_.stop();
        const bool held = target_ != -1, opened = file_.handle != -1;
        if (opened) pexu::closeRecordingFile(file_, keptEnd_);
        pexu::releaseRecordingTarget(target_);
        // Nothing recorded: no empty files left behind; only those this
        // recording held, never another recording's (which won the file).
        std::error_code unknown;
        if (opened && keptEnd_ == 0) std::filesystem::remove(live_, unknown);
        if (held && madeTarget_ && std::filesystem::file_size(path_, unknown) == 0)
            std::filesystem::remove(path_, unknown);
    }
    state_ = State::Passing;
    char line[5120];
    std::snprintf(line, sizeof line,
                  "PEXU-Record: the recording to %s stopped after %" PRIu64 " port accesses: %s; %s\n",
                  path_.c_str(), accesses_, why.c_str(),
                  recorded ? "what was recorded until then is kept" : "nothing was recorded");
    report(line);
}

void Recorder::closeLive() {
    recordsEnd_ = fileEnd();
    ahead_.stop();
    pexu::unmapRecordingWindow(window_, windowSize_);
    window_ = cursor_ = limit_ = nullptr;
    pexu::closeRecordingFile(file_, recordsEnd_);
    pexu::releaseRecordingTarget(target_);
    dumpDue_ = true;
}

// Made when the recording ends, never on the access path; only once it is
// made is the live file marked ended, so that a later recording may start
// over it.
bool Recorder::makeDump() {
    if (!dumpDue_) return false;
    dumpDue_ = false;
    ConversionResult result;
    std::string why;
    const bool converted = convertRecordingFile(live_.c_str(), path_.c_str(), result, why);
    if (converted && !result.damage.empty()) {
        // Something else wrote into the live file: it keeps what the dump
        // lacks, so it is not marked ended (a new recording would empty it).
        problem_ = "its live file was damaged: " + result.damage;
        report("PEXU-Record: the recording to " + path_ + " was damaged by another program: " +
               result.damage + "; the dump holds what comes before, and " + live_ + " is kept as it is\n");
        return false;
    }
    if (converted && markRecordingEnded(live_, recordsEnd_, why)) return true;
    problem_ = "its dump could not be made: " + why;
    report("PEXU-Record: the dump of the recording to " + path_ + " could not be made: " + why +
           "; the recording is kept in " + live_ + ": \"pexu recording " + path_ + "\" makes it\n");
    return false;
}

void Recorder::saveSession() {
    Session session;
    session.process = pexu::currentProcessId();
    session.start = clock_.start();
    session.last = last_;
    session.accesses = accesses_;
    session.registers = data_ | static_cast<unsigned>(status_) << 8;
    session.dataAddress = dataAddress_;
    session.stopped = stopped_ ? 1 : 0;
    try {
        session.path = path_;
        pexu::setEnvironment(PEXUREC_SESSION_VARIABLE, sessionText(session).c_str());
    } catch (...) {
        // Without it the next binding starts the file afresh.
    }
}

void Recorder::finish(bool releaseWrapped) {
    if (finished_) return;
    finished_ = true;
    // A child forked while recording that ends without exec: the files are
    // the parent's, which goes on recording.
    if (state_ == State::Recording && process_ != pexu::currentProcessId()) {
        ahead_.stop();
        return;
    }
    if (state_ == State::Recording) {
        closeLive();
        saveSession();
        state_ = State::Ready;
    }
    // A recording that stopped says so again at the end, where the run's
    // last lines are read.
    const bool stoppedHere = dumpDue_ && stopped_;
    if (makeDump() && stoppedHere) {
        char line[4608];
        std::snprintf(line, sizeof line,
                      "PEXU-Record: the recording to %s stopped before the end; its %" PRIu64
                      " port accesses are kept in it\n",
                      path_.c_str(), accesses_);
        report(line);
    }
    if (releaseWrapped && wrapped_.handle != nullptr) pexu::platformLoader().close(wrapped_.handle);
    wrapped_ = pexu::PortBinding();
}

std::string Recorder::diagnosis(bool &problem) {
    if (describing_) { // the wrapped library is this one
        problem = true;
        return "the recorder itself\n";
    }
    describing_ = true;
    const bool usable = ready();
    std::string text;
    char line[4352];
    if (state_ == State::Recording)
        std::snprintf(line, sizeof line, "recording every port access to %s (%s): %" PRIu64 " so far%s\n",
                      path_.c_str(), PEXUREC_FILE_VARIABLE, accesses_,
                      continued_ ? ", continued after a new binding" : "");
    else if (state_ == State::Ready && !stopped_)
        std::snprintf(line, sizeof line, "records every port access to %s (%s), from the first on\n",
                      path_.c_str(), PEXUREC_FILE_VARIABLE);
    else if (state_ == State::Ready)
        std::snprintf(line, sizeof line,
                      "does not record: the recording to %s stopped earlier: it is not started again over "
                      "what it holds\n",
                      path_.c_str());
    else
        std::snprintf(line, sizeof line, "does not record: %s\n", problem_.c_str());
    text = line;
    text += "wraps:\n";
    std::string wrapped;
    pexu::describePortBinding(pexu::platformLoader(), PEXUREC_PORT_LIBRARY_VARIABLE,
                              wrapped_.handle != nullptr, wrapped);
    text += indented(wrapped, "  ");
    describing_ = false;
    problem = !usable || state_ == State::Passing || stopped_;
    return text;
}

} // namespace pexurec
