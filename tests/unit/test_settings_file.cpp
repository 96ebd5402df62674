#include "pexu.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pexu_test::TempFolder;

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ReadCase {
    const char *what;
    std::string text;
    const char *key;
    int fallback;
    int expected;
};

const std::string kLongComment = "#" + std::string(253, 'x'); // fills one piece exactly

const ReadCase kReadCases[] = {
    {"plain", "pexu_port=888\n", "pexu_port", -1, 888},
    {"spaces around =", "pexu_port = 888\n", "pexu_port", -1, 888},
    {"run of =", "pexu_port == 888\n", "pexu_port", -1, 888},
    {"no = at all", "pexu_port 888\n", "pexu_port", -1, 888},
    {"runs of spaces", "pexu_port   ===   888\n", "pexu_port", -1, 888},
    {"empty value", "pexu_port=\n", "pexu_port", 7, 7},
    {"only separators", "pexu_port = \n", "pexu_port", 7, 7},
    {"longer key", "pexu_port1=5\n", "pexu_port", 7, 7},
    {"key longer than line", "pexu_po\n", "pexu_port", 7, 7},
    {"prefix of the key", "pexu_port=5\n", "pexu_port1", 7, 7},
    {"leading space", " pexu_port=5\n", "pexu_port", 7, 7},
    {"leading space, key with space", " pexu_port=5\n", " pexu_port", 7, 5},
    {"tab after key", "pexu_port\t=5\n", "pexu_port", 7, 7},
    {"case matters", "PEXU_PORT=5\n", "pexu_port", 7, 7},
    {"digits then text", "pexu_port=12abc\n", "pexu_port", 7, 12},
    {"negative", "pexu_port=-3\n", "pexu_port", 7, -3},
    {"plus sign", "pexu_port=+4\n", "pexu_port", 7, 4},
    {"two numbers", "pexu_port=5 6\n", "pexu_port", 7, 5},
    {"not a number", "pexu_port=abc\n", "pexu_port", 7, 0},
    {"tab before the value", "pexu_port=\t5\n", "pexu_port", 7, 5},
    {"spaces and tabs before the value", "pexu_port= \t \t5\n", "pexu_port", 7, 5},
    {"= after a space starts the value", "pexu_port= =5\n", "pexu_port", 7, 0},
    {"trailing comment", "pexu_port=5 # note\n", "pexu_port", 7, 5},
    {"comment line", "#pexu_port=5\n", "pexu_port", 7, 7},
    {"comment line, key starting with #", "#k=5\n", "#k", 7, 7},
    {"space then # is no comment", " #k=5\n", " #k", 7, 5},
    {"later entry wins", "pexu_port=5\npexu_port=6\n", "pexu_port", 7, 6},
    {"empty later entry keeps earlier", "pexu_port=5\npexu_port=\n", "pexu_port", 7, 5},
    {"non-numeric later entry gives 0", "pexu_port=5\npexu_port=x\n", "pexu_port", 7, 0},
    {"last line without line end", "a=1\npexu_port=9", "pexu_port", 7, 9},
    {"CR line ends", "pexu_port=5\r\npexu_cs=2\r\n", "pexu_cs", 7, 2},
    {"CR ends an empty value", "pexu_port=\r\n", "pexu_port", 7, 7},
    {"lone CR ends the value", "pexu_port=5\rjunk\n", "pexu_port", 7, 5},
    {"empty key and =", "=42\n", "", 7, 42},
    {"empty key and space", " 43\n", "", 7, 43},
    {"empty key, ordinary line", "pexu_port=5\n", "", 7, 7},
    {"empty file", "", "pexu_port", 7, 7},
    // A line is a line whatever its length: only its first 254 characters
    // are examined, and a long comment is skipped to its line end.
    {"long comment ends at its line end", kLongComment + "pexu_port=5\n", "pexu_port", 7, 7},
    {"long comment whose rest is a comment", kLongComment + "#k=5\n", "#k", 7, 7},
    {"the line after a long comment is read", kLongComment + "x\npexu_port=5\n", "pexu_port", 7, 5},
    {"the tail of a long line is no line", std::string(254, 'y') + "pexu_port=5\n", "pexu_port", 7, 7},
    {"nor is its third piece", std::string(2 * 254, 'y') + "pexu_port=5\n", "pexu_port", 7, 7},
    {"254 characters and the line end fill one piece", std::string(253, 'y') + "\npexu_port=5\n", "pexu_port",
     7, 5},
    {"a line end alone in the second piece", std::string(254, 'y') + "\npexu_port=5\n", "pexu_port", 7, 5},
    {"a long entry's first piece is examined", "pexu_port=5" + std::string(300, ' ') + "pexu_port=6\n",
     "pexu_port", 7, 5},
    {"a NUL byte does not make a line long", std::string("pexu_cs=1\0\n", 11) + "pexu_port=5\n", "pexu_port",
     7, 5},
    {"CR ends the value of a long line's first piece", "pexu_port=5\r" + std::string(300, 'z') + "\n",
     "pexu_port", 7, 5},
    {"just above INT_MAX", "k=2147483648\n", "k", 7, INT_MAX},
    {"far above INT_MAX", "k=99999999999999999999999\n", "k", 7, INT_MAX},
    {"INT_MIN exactly", "k=-2147483648\n", "k", 7, INT_MIN},
    {"far below INT_MIN", "k=-99999999999999999999999\n", "k", 7, INT_MIN},
    {"INT_MAX exactly", "k=2147483647\n", "k", 7, INT_MAX},
    {"leading zeros", "k=000000000000000000000012\n", "k", 7, 12},
};

TEST(SettingsReader, MatchesTheFileFormat) {
    const TempFolder folder;
    const std::string path = folder.file("read.conf");
    for (const ReadCase &c : kReadCases) {
        writeFile(path, c.text);
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), c.key, c.fallback), c.expected) << c.what;
        // The one-pass reader by the same rules.
        int value = c.fallback, present = -1;
        EXPECT_EQ(PEXU_ReadConfigFile_Keys(path.c_str(), &c.key, 1, &value, &present), 1) << c.what;
        EXPECT_EQ(present ? value : c.fallback, c.expected) << c.what;
    }
}

// Several keys in one pass: a key the file has is told from one it has not
// whatever its value, and the last entry for a key counts.
TEST(SettingsReader, ReadsManyKeysAndTellsWhichAreThere) {
    const TempFolder folder;
    const std::string path = folder.file("keys.conf");
    writeFile(path, "pexu_port=0\n# pexu_cs=3\npexu_speedfactor=1\npexu_port = 7\npexu_pausefactor=\n");
    const char *keys[] = {"pexu_port",        "pexu_cs", "pexu_speedfactor",
                          "pexu_pausefactor", nullptr,   "pexu_port1"};
    int values[6] = {-5, -5, -5, -5, -5, -5}, present[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(PEXU_ReadConfigFile_Keys(path.c_str(), keys, 6, values, present), 1);
    EXPECT_EQ(std::vector<int>(present, present + 6), (std::vector<int>{1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(values[1], -5) << "a key not found keeps its value";
    EXPECT_EQ(PEXU_ReadConfigFile_Keys(folder.file("none").c_str(), keys, 6, values, present), 0);
    EXPECT_EQ(std::vector<int>(present, present + 6), std::vector<int>(6, 0));
}

TEST(SettingsReader, MissingFileGivesTheFallback) {
    const TempFolder folder;
    EXPECT_EQ(PEXU_ReadConfigFile_Int(folder.file("does_not_exist").c_str(), "pexu_port", 42), 42);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(nullptr, "pexu_port", 42), 42);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(folder.path().string().c_str(), "pexu_port", 43), 43);
}

TEST(SettingsWriter, WritesTheFourLinesExactly) {
    const TempFolder folder;
    const std::string path = folder.file("write.conf");
    PEXU_WriteConfigFile(path.c_str(), "3", 888, 1, 2, 3);
#if defined(_WIN32)
    const char *eol = "\r\n"; // text mode
#else
    const char *eol = "\n";
#endif
    EXPECT_EQ(readFile(path), std::string("pexu_port3=888") + eol + "pexu_cs3=1" + eol +
                                  "pexu_speedfactor3=2" + eol + "pexu_pausefactor3=3" + eol);
    PEXU_WriteConfigFile(path.c_str(), "-1", -5, 0, 0, 0); // truncates
    EXPECT_EQ(readFile(path).rfind("pexu_port-1=-5", 0), 0u);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port-1", 0), -5);
    // The file is rewritten in place: what a longer file held past the four
    // lines must be gone, not left behind them.
    writeFile(path, std::string(5000, '#') + "\npexu_port=1\n");
    PEXU_WriteConfigFile(path.c_str(), "", 1, 2, 3, 4);
    EXPECT_EQ(readFile(path), std::string("pexu_port=1") + eol + "pexu_cs=2" + eol + "pexu_speedfactor=3" +
                                  eol + "pexu_pausefactor=4" + eol);
}

TEST(SettingsWriter, NoSuffixWritesThePlainKeys) {
    const TempFolder folder;
    const std::string path = folder.file("plain.conf");
    PEXU_WriteConfigFile(path.c_str(), nullptr, 888, 1, 2, 3);
    std::string text = readFile(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end()); // text mode on Windows
    EXPECT_EQ(text, "pexu_port=888\npexu_cs=1\npexu_speedfactor=2\npexu_pausefactor=3\n");
}

TEST(SettingsWriter, RoundTripsThroughTheReader) {
    const TempFolder folder;
    const std::string path = folder.file("roundtrip.conf");
    struct Settings {
        int port, cs, speed, pause;
    };
    for (const Settings s :
         {Settings{888, 1, 2, 3}, Settings{0x278, -1, -20, 0}, Settings{INT_MAX, INT_MIN, 0, 65535}}) {
        PEXU_WriteConfigFile(path.c_str(), "7", s.port, s.cs, s.speed, s.pause);
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port7", 1), s.port);
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_cs7", 1), s.cs);
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_speedfactor7", 1), s.speed);
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_pausefactor7", 1), s.pause);
        // The un-suffixed key is not in the file.
        EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port", 1), 1);
    }
}

TEST(SettingsWriter, UnwritablePathWritesNothing) {
    const TempFolder folder;
    const std::string path = folder.file("no_such_folder/x.conf");
    PEXU_WriteConfigFile(path.c_str(), "1", 1, 2, 3, 4);
    EXPECT_EQ(PEXU_ReadConfigFile_Int(path.c_str(), "pexu_port1", -9), -9);
    PEXU_WriteConfigFile(nullptr, "1", 1, 2, 3, 4); // must not crash
}

} // namespace
