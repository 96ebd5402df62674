// libFuzzer target for the settings file reader: arbitrary file contents and
// keys must never crash it, read out of bounds or hit undefined behaviour.
//
// Input layout: byte 0 is the key length (modulo 64), then the key bytes,
// then the file contents. The fallback is taken from the key length so it
// varies too.
#define PEXU_NO_SCICOS
#include "pexu.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string scratchPath() {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pexu_fuzz_settings_" + std::to_string(getpid()) +
           ".conf";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string path = scratchPath();
    if (size == 0) return 0;
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 64, size - 1);
    const std::string key(reinterpret_cast<const char *>(data + 1), keyLength);
    const std::uint8_t *contents = data + 1 + keyLength;
    const std::size_t contentsSize = size - 1 - keyLength;

    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(contents, 1, contentsSize, file);
    std::fclose(file);

    // The key stops at its first NUL, as a C string does.
    const int fallback = static_cast<int>(keyLength) - 32;
    const int value = PEXU_ReadConfigFile_Int(path.c_str(), key.c_str(), fallback);

    // An entry can only come from a matching line; a file without the key
    // text cannot change the result (empty key aside).
    if (!key.empty() && key.find('\0') == std::string::npos) {
        const std::string text(reinterpret_cast<const char *>(contents), contentsSize);
        if (text.find(key) == std::string::npos && value != fallback) __builtin_trap();
    }
    return 0;
}
