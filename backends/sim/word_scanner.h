// The words of a text read a buffer at a time, from a file or from memory,
// as a Value Change Dump is made of them: runs of characters between white
// space. A word is handed out in place, valid until the next one, and cut
// at kMaxWord characters, so that no input, however long its words or its
// lines, needs more memory than the buffer.
#ifndef PEXUSIM_WORD_SCANNER_H
#define PEXUSIM_WORD_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pexusim {

struct Word {
    const char *text = nullptr;
    std::size_t size = 0;
    bool cut = false; // longer than kMaxWord; the rest is skipped

    bool is(const char *literal) const {
        const std::size_t length = std::strlen(literal);
        return size == length && std::memcmp(text, literal, length) == 0;
    }
    bool startsWith(const char *literal) const {
        const std::size_t length = std::strlen(literal);
        return size >= length && std::memcmp(text, literal, length) == 0;
    }
    bool endsWith(const char *literal) const {
        const std::size_t length = std::strlen(literal);
        return size >= length && std::memcmp(text + size - length, literal, length) == 0;
    }
    std::string str() const { return std::string(text, size); }
};

// The number the decimal digits say; false for anything else, a number
// beyond 64 bits included.
inline bool parseDecimal(const char *digits, std::size_t size, std::uint64_t &out) {
    if (size == 0) return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (~0ull - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Where the bytes come from: a file (kept open, read again from its start
// on rewind) or a text in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into out; 0 at the end or on an error.
    virtual std::size_t read(char *out, std::size_t size) = 0;
    virtual bool rewind() = 0;
    virtual bool failed() const { return false; }
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE *file) : file_(file) {}
    ~FileSource() override { std::fclose(file_); }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    std::size_t read(char *out, std::size_t size) override { return std::fread(out, 1, size, file_); }
    bool rewind() override {
        std::clearerr(file_);
        return std::fseek(file_, 0, SEEK_SET) == 0;
    }
    bool failed() const override { return std::ferror(file_) != 0; }

private:
    std::FILE *file_;
};

class TextSource : public ByteSource {
public:
    explicit TextSource(const std::string &text) : text_(text) {}
    std::size_t read(char *out, std::size_t size) override {
        const std::size_t count = size < text_.size() - at_ ? size : text_.size() - at_;
        std::memcpy(out, text_.data() + at_, count);
        at_ += count;
        return count;
    }
    bool rewind() override {
        at_ = 0;
        return true;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// White space is as the C locale's isspace says.
class WordScanner {
public:
    static constexpr std::size_t kMaxWord = 4096;

    explicit WordScanner(ByteSource &source) : source_(source), buffer_(kBufferBytes) {}

    // The next word, or false at the end of the text.
    bool next(Word &word) {
        if (skipRest_) skipRestOfWord();
        for (;;) {
            while (at_ < end_) {
                const unsigned char c = static_cast<unsigned char>(buffer_[at_]);
                if (!isSpace(c)) return wordAt(word);
                line_ += c == '\n';
                ++at_;
            }
            if (!fill()) return false;
        }
    }

    // The unread bytes in place, at least want of them unless the text
    // ends first; valid until the next call. consume moves past bytes of
    // them, which held lines line ends.
    const char *window(std::size_t want, std::size_t &size) {
        if (skipRest_) skipRestOfWord();
        if (end_ - at_ < want && !eof_) fill();
        size = end_ - at_;
        return buffer_.data() + at_;
    }
    void consume(std::size_t bytes, unsigned long long lines) {
        at_ += bytes;
        line_ += lines;
    }
    static bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // The line of the latest word (or of the end), counted from 1.
    unsigned long long line() const { return line_; }
    // The first bytes of the text, after the first call of next.
    bool beginsWith(const char *bytes, std::size_t size) const {
        return firstBytes_.size() >= size && std::memcmp(firstBytes_.data(), bytes, size) == 0;
    }
    bool failed() const { return source_.failed(); }
    bool rewind() {
        at_ = end_ = 0;
        eof_ = skipRest_ = false;
        line_ = 1;
        return source_.rewind();
    }

private:
    static constexpr std::size_t kBufferBytes = 256 * 1024;

    bool wordAt(Word &word) {
        if (end_ - at_ <= kMaxWord && !eof_) fill();
        const std::size_t start = at_;
        const std::size_t limit = end_ - start > kMaxWord ? start + kMaxWord : end_;
        const char *bytes = buffer_.data();
        while (at_ < limit && !isSpace(static_cast<unsigned char>(bytes[at_]))) ++at_;
        word.text = bytes + start;
        word.size = at_ - start;
        word.cut = at_ == limit && at_ < end_ && !isSpace(static_cast<unsigned char>(bytes[at_]));
        skipRest_ = word.cut;
        return true;
    }

    void skipRestOfWord() {
        skipRest_ = false;
        for (;;) {
            while (at_ < end_)
                if (isSpace(static_cast<unsigned char>(buffer_[at_])))
                    return;
                else
                    ++at_;
            if (!fill()) return;
        }
    }

    // Keep the bytes from at_ on, at the front, and read more after them;
    // false when nothing more came.
    bool fill() {
        if (eof_) return false;
        const std::size_t kept = end_ - at_;
        if (kept > 0 && at_ > 0) std::memmove(buffer_.data(), buffer_.data() + at_, kept);
        at_ = 0;
        end_ = kept;
        const std::size_t before = end_;
        while (end_ < buffer_.size()) {
            const std::size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) {
                eof_ = true;
                break;
            }
            end_ += got;
        }
        if (firstBytes_.empty() && end_ > 0) firstBytes_.assign(buffer_.data(), end_ < 8 ? end_ : 8);
        return end_ > before;
    }

    ByteSource &source_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    bool eof_ = false;
    bool skipRest_ = false;
    unsigned long long line_ = 1;
    std::string firstBytes_;
};

class RecordingStream;

struct StepKeeping;

// The dump the bytes hold, read through once and set at its start, its
// steps kept as keeping says; null with every problem in errors
// (recording.cpp).
std::unique_ptr<RecordingStream> openDump(std::unique_ptr<ByteSource> bytes, const std::string &source,
                                          std::vector<std::string> &errors, const StepKeeping &keeping);

} // namespace pexusim

#endif /* PEXUSIM_WORD_SCANNER_H */
