// libFuzzer target for the pexu command line, through the tool's real main
// against the simulated bus: any words must end in exit status 0, 1 or 2,
// never a crash, an out-of-bounds access or undefined behaviour.
//
// Input layout: the words of the command line after "pexu", one a line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The tool's main, renamed for this target (tests/fuzz/CMakeLists.txt).
int pexu_tool_main(int argc, char **argv);

namespace {

constexpr std::size_t kMaxWords = 24;

// watch runs until interrupted unless given a count, and tune tries up to
// 100001 x 100001 timings of a million transactions each: both would only
// stall the fuzzer, so lines that could run them are left out. The words are
// looked for anywhere, not only where a command starts: options that take a
// value (--record FILE, --instance N) may come first.
bool runsWithoutEnd(const std::vector<std::string> &words) {
    for (const std::string &word : words)
        if (word == "watch" || word == "tune") return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("PEXU_PORT_LIBRARY", PEXU_SIMULATOR_PATH, 1);
    unsetenv("PEXU_SIM_CONFIG");
    // A folder of its own, for pexusettings.conf and whatever a run writes.
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/pexu-fuzz-cli-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr || chdir(folder.c_str()) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            word += static_cast<char>(data[i]);
            continue;
        }
        words.push_back(word);
        word.clear();
    }
    if (!word.empty()) words.push_back(word);
    if (words.size() > kMaxWords || runsWithoutEnd(words)) return -1; // not added to the corpus
    // argv ends a word at its first NUL, so "watch\0x" would reach the tool
    // as "watch" past the filter above; no command line can carry a NUL.
    for (const std::string &w : words)
        if (w.find('\0') != std::string::npos) return -1;

    std::vector<std::string> line = {"pexu"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char *> argv;
    for (std::string &w : line) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int status = pexu_tool_main(static_cast<int>(line.size()), argv.data());
    if (status < 0 || status > 2) std::abort();
    return 0;
}
