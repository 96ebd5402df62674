#include "recording_reader.h"

#include <fstream>
#include <sstream>

namespace pexurec_test {
namespace {

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A register's byte from the wires named prefix0 ... prefix7 (names given
// by bit).
int byteOf(const std::map<std::string, int> &values, const char *const names[8]) {
    int byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const auto it = values.find(names[bit]);
        if (it != values.end() && it->second) byte |= 1 << bit;
    }
    return byte;
}

constexpr const char *kDataWires[8] = {"cs3", "cs2", "cs1", "clock", "out0", "out1", "out2", "out3"};
constexpr const char *kReplyWires[8] = {"in0", "in1", "in2", "in3", "", "", "", ""};
constexpr const char *kStatusWires[8] = {"status0", "status1", "status2", "status3",
                                         "status4", "status5", "status6", "status7_busy"};

} // namespace

std::map<std::string, std::string> wiresOf(const std::string &path) {
    std::map<std::string, std::string> wires;
    std::istringstream words(fileText(path));
    std::string word, type, width, id, name;
    while (words >> word && word != "$enddefinitions")
        if (word == "$var" && words >> type >> width >> id >> name) wires[name] = id;
    return wires;
}

Recording readRecording(const std::string &path) {
    Recording r;
    r.text = fileText(path);
    std::size_t end = r.text.size();
    while (end > 0 && r.text[end - 1] == '\n') --end;
    // The last line's own newline is no padding.
    r.padding = r.text.size() - end > 0 ? r.text.size() - end - 1 : 0;
    std::map<std::string, std::string> names; // by id
    std::map<std::string, int> values;        // by name
    std::istringstream words(r.text);
    std::string word;
    bool definitions = true;
    std::uint64_t time = 0;
    bool inStep = false;
    int readFlip = 0, writeFlip = 0;
    auto closeStep = [&]() {
        const int reads = values["read"] != readFlip, writes = values["write"] != writeFlip;
        if (inStep && time != 0 && reads + writes == 1)
            r.accesses.push_back({writes == 1, byteOf(values, writes ? kDataWires : kStatusWires), time,
                                  writes ? -1 : byteOf(values, kReplyWires)});
        else if (reads + writes == 2)
            r.problem = "a step with two accesses at #" + std::to_string(time);
        readFlip = values["read"];
        writeFlip = values["write"];
    };
    while (words >> word) {
        if (word == "$comment" || word == "$date" || word == "$version" || word == "$timescale") {
            std::string text, part;
            while (words >> part && part != "$end") text += (text.empty() ? "" : " ") + part;
            if (word == "$comment") (definitions ? r.headerComments : r.comments).push_back(text);
        } else if (word == "$var") {
            std::string type, width, id, name, close;
            words >> type >> width >> id >> name >> close;
            r.wireIds[name] = id;
            names[id] = name;
        } else if (word == "$enddefinitions") {
            ++r.headers;
            definitions = false;
            words >> word; // its $end
        } else if (word[0] == '#') {
            closeStep();
            const std::uint64_t next = std::stoull(word.substr(1));
            if (inStep && next <= time) r.problem = "time " + word + " after #" + std::to_string(time);
            time = next;
            inStep = true;
        } else if (word[0] == '0' || word[0] == '1') {
            const auto it = names.find(word.substr(1));
            if (it == names.end())
                r.problem = "undeclared wire " + word;
            else
                values[it->second] = word[0] - '0';
        } else if (word != "$dumpvars" && word != "$end" && word != "$scope" && word != "$upscope") {
            if (!definitions) r.problem = "unexpected " + word;
        }
    }
    closeStep();
    return r;
}

} // namespace pexurec_test
