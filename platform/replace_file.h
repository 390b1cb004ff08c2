// Replacing a file's whole contents so that a crash or a full disk leaves
// either the old file or the new one, never a part of either.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Writes `data` to a temporary file in the same folder, checks every write,
// syncs it, gives it the old file's owner and mode (0600 when there was no
// file) and renames it over `path`. On failure the old file is untouched, the
// temporary file is removed and `err` holds the system's error text.
bool replace_file_contents(const std::string &path, std::string_view data, std::string &err);

}  // namespace korvane
