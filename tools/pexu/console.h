// How results and messages leave the tool: results on standard output
// (plain or JSON), messages on standard error, a progress bar on standard
// error while it is a terminal.
#ifndef PEXUCLI_CONSOLE_H
#define PEXUCLI_CONSOLE_H

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace pexucli {

// Print "pexu: message" on standard error; returns status, so a command
// can end with `return report(kDeviceFailed, "...")`. The first message
// with a failing status is kept as the command's error text.
int report(int status, const std::string &message);

// One JSON object, built member by member in order.
class JsonObject {
public:
    JsonObject &add(const std::string &key, long long value);
    JsonObject &add(const std::string &key, int value) { return add(key, static_cast<long long>(value)); }
    JsonObject &add(const std::string &key, bool value);
    JsonObject &add(const std::string &key, const std::string &value);
    JsonObject &add(const std::string &key, const char *value);
    JsonObject &addRaw(const std::string &key, const std::string &json);
    JsonObject &addNull(const std::string &key);
    // A value when there is one, else null: keys stay the same in every run.
    JsonObject &addOptional(const std::string &key, bool present, long long value);
    JsonObject &append(const JsonObject &other); // other's members after these
    std::string text() const { return "{" + members_ + "}"; }

private:
    void key(const std::string &name);
    std::string members_;
};

std::string jsonString(const std::string &text);
std::string jsonArray(const std::vector<std::string> &elements);

// Print a line (the object's text) on standard output.
void printJson(const JsonObject &object);

// What the command now running has to say in the run's JSON object: its
// own keys, and the error text report() kept. startCommand() clears both.
void startCommand();
void setResultFields(const JsonObject &fields);
const JsonObject &resultFields();
const std::string &commandFailure();

std::string hex16(int value); // "0x0378"

// Keeps one line on a terminal up to date: each call overwrites the last
// text (padding with spaces rather than relying on escape sequences, which
// not every console understands).
class StatusLine {
public:
    explicit StatusLine(std::FILE *stream) : stream_(stream) {}
    void show(const std::string &text);
    void clear();

private:
    std::FILE *stream_;
    std::size_t shown_ = 0;
};

// A one-line bar on standard error, shown only while standard error is a
// terminal, and only once the work has taken longer than showAfter. It is
// redrawn a few times a second at most, so updating it costs next to
// nothing.
class ProgressBar {
public:
    ProgressBar(std::string label, int total,
                std::chrono::milliseconds showAfter = std::chrono::milliseconds(0));
    ~ProgressBar();
    void update(int done, const std::string &detail = {});
    void finish(); // clear the line

private:
    std::string label_;
    int total_;
    bool enabled_;
    StatusLine line_{stderr};
    std::chrono::steady_clock::time_point showFrom_;
    std::chrono::steady_clock::time_point drawnAt_{};
};

} // namespace pexucli

#endif /* PEXUCLI_CONSOLE_H */
