// Setting keys in an existing settings file without disturbing the rest:
// comments, other keys, their order and line ends stay as they are.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pexucli {

using KeyValue = std::pair<std::string, int>;

// The text of a settings file with each key set: every entry line for a
// key (as the reader would match it) becomes "key=value" with its own line
// end; keys without an entry are appended at the end.
std::string withKeysSet(const std::string &original, const std::vector<KeyValue> &values);

// Apply withKeysSet to the file at path (a missing file counts as empty),
// writing a temporary file beside it and renaming it over, so a reader
// never sees half a file. False and error on failure.
bool setKeysInFile(const std::string &path, const std::vector<KeyValue> &values,
                   std::string &error);

} // namespace pexucli
