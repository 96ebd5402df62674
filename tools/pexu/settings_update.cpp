#include "settings_update.h"

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pexucli {
namespace {

// An entry for key, as the settings reader sees it: not a comment, the key
// in the first column and then a space or "=".
bool isEntryFor(const std::string &line, const std::string &key) {
    if (line.empty() || line[0] == '#') return false;
    if (line.compare(0, key.size(), key) != 0 || line.size() == key.size()) return false;
    const char next = line[key.size()];
    return next == ' ' || next == '=';
}

// The line end a new line should get: the file's first one, or "\n".
std::string lineEndOf(const std::string &text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos && newline > 0 && text[newline - 1] == '\r') return "\r\n";
    return "\n";
}

bool readWholeFile(const std::string &path, std::string &text, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (errno == ENOENT) return true; // nothing to keep
        error = path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    if (!ok) error = path + ": read error";
    return ok;
}

bool writeWholeFile(const std::string &path, const std::string &text, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) error = path + ": write error";
    return written && closed;
}

} // namespace

std::string withKeysSet(const std::string &original, const std::vector<KeyValue> &values) {
    std::vector<bool> present(values.size(), false);
    std::string result;
    std::size_t start = 0;
    while (start < original.size()) {
        std::size_t end = original.find('\n', start);
        end = end == std::string::npos ? original.size() : end + 1;
        std::string line = original.substr(start, end - start);
        start = end;
        std::size_t contentLength = line.size();
        while (contentLength > 0 && (line[contentLength - 1] == '\n' || line[contentLength - 1] == '\r'))
            --contentLength;
        const std::string content = line.substr(0, contentLength);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!isEntryFor(content, values[i].first)) continue;
            line = values[i].first + "=" + std::to_string(values[i].second) + line.substr(contentLength);
            present[i] = true;
            break;
        }
        result += line;
    }
    const std::string lineEnd = lineEndOf(original);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (present[i]) continue;
        if (!result.empty() && result.back() != '\n') result += lineEnd;
        result += values[i].first + "=" + std::to_string(values[i].second) + lineEnd;
    }
    return result;
}

bool setKeysInFile(const std::string &path, const std::vector<KeyValue> &values,
                   std::string &error) {
    std::string original;
    if (!readWholeFile(path, original, error)) return false;
    const std::string temporary = temporarySibling(path);
    if (!writeWholeFile(temporary, withKeysSet(original, values), error)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (!replaceFile(temporary, path, error)) {
        std::remove(temporary.c_str());
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace pexucli
