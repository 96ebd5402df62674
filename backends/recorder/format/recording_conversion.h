// A recording in the recorder's own form (binary_recording.h) turned into
// the Value Change Dump users, sigrok and the simulator's replay read
// (line_dump.h), streamed: memory stays bounded whatever the length.
#ifndef PEXUREC_RECORDING_CONVERSION_H
#define PEXUREC_RECORDING_CONVERSION_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace pexurec {

struct ConversionResult {
    std::uint64_t events = 0;  // records read
    std::uint64_t rebinds = 0; // bindings after the first
    std::string damage;        // where the recording ends early, or ""
};

// Write the dump of the recording at from to out. False and the reason in
// why when from is no recording in the recorder's form or out cannot be
// written; a recording whose last record a crash cut short converts up to
// it, and result.damage says so.
bool writeRecordingDump(const char *from, std::FILE *out, ConversionResult &result, std::string &why);

// The same into the file at to: written beside it under a fresh name and
// put in its place only once whole, so that to holds either what it held
// or the whole dump. A link at to is replaced, never written through.
bool convertRecordingFile(const char *from, const char *to, ConversionResult &result, std::string &why);

// Make the dump of a recording its end did not turn into one (its process
// was killed, or the dump could not be written): path names the dump or
// the live file. dump receives the dump's path. The live file is then
// marked ended, so that a new recording may start over it. False and the
// reason in why otherwise.
bool finishLeftRecording(const std::string &path, std::string &dump, ConversionResult &result,
                         std::string &why);

// Cut the live file after its last record (at recordsEnd) and add the end
// record: its recording has its dump.
bool markRecordingEnded(const std::string &live, std::uint64_t recordsEnd, std::string &why);

// The file a recording to path is recorded into, in the recorder's own
// form, until its end turns it into the dump at path.
std::string liveRecordingPath(const std::string &path);

} // namespace pexurec

#endif /* PEXUREC_RECORDING_CONVERSION_H */
