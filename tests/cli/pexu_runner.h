// Runs the built pexu program as a child process, the way a person or a
// script would: in a working folder of the test's own, with an environment
// the test chooses, capturing standard output, standard error and the exit
// status. The port-access library is the simulated bus unless a test names
// another, so every run goes through libpexu's real loading path.
#ifndef PEXU_TEST_PEXU_RUNNER_H
#define PEXU_TEST_PEXU_RUNNER_H

#include "temp_folder.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pexu_cli_test {

struct Result {
    int status = -1; // exit status; 128 + signal when the program was killed
    std::string out, err;
};

std::string binaryFolder();                       // where pexu and the libraries are
std::string simulatorLibrary();                   // libpexusim.so
std::string testPortLibrary(const char *variant); // pexutestport_<variant>.so

class PexuRunner {
public:
    PexuRunner();  // a fresh working folder, the simulated bus, no sim config
    ~PexuRunner(); // removes the folder
    PexuRunner(const PexuRunner &) = delete;
    PexuRunner &operator=(const PexuRunner &) = delete;

    void setVariable(const std::string &name, const std::string &value);
    // Runs after this are killed (SIGALRM) when they take longer, so a run
    // that would hang fails instead.
    void setWatchdog(unsigned seconds) { watchdogSeconds_ = seconds; }
    void unsetVariable(const std::string &name);
    // Runs after this are made as the unprivileged user "nobody" when the
    // tests run as root, so file permissions count for them; false when
    // there is no such user.
    bool runUnprivileged();

    // Files in the working folder.
    void writeFile(const std::string &name, const std::string &text) const;
    std::string readFile(const std::string &name) const;
    std::string path(const std::string &name) const;

    // The simulated bus described by this text (in the working folder).
    void useBus(const std::string &description);

    Result run(const std::vector<std::string> &arguments) const;

    // Run with standard output and standard error on one terminal (a
    // pseudo-terminal); out holds everything it showed, err stays empty.
    Result runOnTerminal(const std::vector<std::string> &arguments) const;

    // Start pexu with standard output on a pipe; wait for it with finish().
    pid_t start(const std::vector<std::string> &arguments, int &stdoutPipe) const;
    static int finish(pid_t child);

private:
    std::vector<std::string> environment() const;
    pid_t spawn(const std::vector<std::string> &arguments, int stdoutFd, int stderrFd) const;

    pexu_test::TempFolder folder_; // the run folder
    std::map<std::string, std::string> set_;
    std::vector<std::string> unset_;
    unsigned watchdogSeconds_ = 0;
    bool dropPrivileges_ = false;
    uid_t user_ = 0;
    gid_t group_ = 0;
};

// Split a text into its lines (without line ends).
std::vector<std::string> lines(const std::string &text);

} // namespace pexu_cli_test

#endif /* PEXU_TEST_PEXU_RUNNER_H */
