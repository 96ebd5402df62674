#include "pexu_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char **environ;

namespace pexu_cli_test {

std::string binaryFolder() { return PEXU_BINARY_DIR; }
std::string simulatorLibrary() { return binaryFolder() + "/libpexusim.so"; }
std::string testPortLibrary(const char *variant) {
    return binaryFolder() + "/pexutestport_" + variant + ".so";
}

PexuRunner::PexuRunner() {
    setVariable("PEXU_PORT_LIBRARY", simulatorLibrary());
    for (const char *name : {"PEXU_SIM_CONFIG", "PEXU_SIM_TRACE", "PEXU_SIM_SUMMARY"}) unsetVariable(name);
}

PexuRunner::~PexuRunner() = default;

void PexuRunner::setVariable(const std::string &name, const std::string &value) { set_[name] = value; }

void PexuRunner::unsetVariable(const std::string &name) {
    set_.erase(name);
    unset_.push_back(name);
}

bool PexuRunner::runUnprivileged() {
    if (geteuid() != 0) return true; // permissions count already
    const passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr) return false;
    dropPrivileges_ = true;
    user_ = nobody->pw_uid;
    group_ = nobody->pw_gid;
    return true;
}

std::string PexuRunner::path(const std::string &name) const { return folder_.file(name); }

void PexuRunner::writeFile(const std::string &name, const std::string &text) const {
    std::ofstream file(path(name), std::ios::binary);
    file << text;
}

std::string PexuRunner::readFile(const std::string &name) const {
    std::ifstream file(path(name), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void PexuRunner::useBus(const std::string &description) {
    writeFile("bus.conf", description);
    setVariable("PEXU_SIM_CONFIG", path("bus.conf"));
}

std::vector<std::string> PexuRunner::environment() const {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = set_.count(name) > 0;
        for (const std::string &gone : unset_) replaced = replaced || gone == name;
        if (!replaced) variables.push_back(text);
    }
    for (const auto &[name, value] : set_) variables.push_back(name + "=" + value);
    return variables;
}

pid_t PexuRunner::spawn(const std::vector<std::string> &arguments, int stdoutFd, int stderrFd) const {
    const std::string program = binaryFolder() + "/pexu";
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> variables = environment();
    std::vector<char *> argv, envp;
    for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
    for (const std::string &v : variables) envp.push_back(const_cast<char *>(v.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder_.path().c_str()) != 0) _exit(126);
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        if (watchdogSeconds_ > 0) alarm(watchdogSeconds_); // stays set across execve
        if (dropPrivileges_ && (setgroups(0, nullptr) != 0 || setgid(group_) != 0 || setuid(user_) != 0))
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

int PexuRunner::finish(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

Result PexuRunner::run(const std::vector<std::string> &arguments) const {
    const std::string outPath = path(".stdout"), errPath = path(".stderr");
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = spawn(arguments, out, err);
    close(out);
    close(err);
    Result result;
    result.status = finish(child);
    result.out = readFile(".stdout");
    result.err = readFile(".stderr");
    return result;
}

Result PexuRunner::runOnTerminal(const std::vector<std::string> &arguments) const {
    int controller = -1, terminal = -1;
    if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    const pid_t child = spawn(arguments, terminal, terminal);
    close(terminal);
    Result result;
    char buffer[4096];
    // Reading ends with EIO once the child has closed its side.
    for (ssize_t got; (got = read(controller, buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(got));
    close(controller);
    result.status = finish(child);
    return result;
}

pid_t PexuRunner::start(const std::vector<std::string> &arguments, int &stdoutPipe) const {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string errPath = path(".stderr");
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = spawn(arguments, ends[1], err);
    close(ends[1]);
    close(err);
    stdoutPipe = ends[0];
    return child;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

} // namespace pexu_cli_test
