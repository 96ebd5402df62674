// Reads a recording back for the tests: the wires its header declares and
// each access its time steps show, found from the read and write wires as
// docs/recording-format.md defines them, with nothing of the recorder's own
// code.
#ifndef PEXU_TEST_RECORDING_READER_H
#define PEXU_TEST_RECORDING_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pexurec_test {

struct RecordedAccess {
    bool write;
    int value; // the data byte written or the status byte read
    std::uint64_t time;
    int reply = -1; // a read's in0 ... in3 wires as a nibble
    bool operator==(const RecordedAccess &o) const { return write == o.write && value == o.value; }
};

struct Recording {
    std::string text;
    std::map<std::string, std::string> wireIds; // by name
    std::vector<RecordedAccess> accesses;
    std::vector<std::string> comments;       // after the header
    std::vector<std::string> headerComments; // in it
    int headers = 0;                         // "$enddefinitions" seen
    std::size_t padding = 0;                 // newlines after the last token
    std::string problem;                     // what a reader would refuse, or empty
};

Recording readRecording(const std::string &path);

// The wires of any dump's header (the simulated bus's trace too), by name.
std::map<std::string, std::string> wiresOf(const std::string &path);

} // namespace pexurec_test

#endif /* PEXU_TEST_RECORDING_READER_H */
