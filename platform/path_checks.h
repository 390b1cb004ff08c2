// Pure checks on relative paths and names taken from outside (archives,
// packages, URLs).
#pragma once

#include <string_view>

namespace korvane {

// True when one '/'-separated component of `path` is exactly "..".
bool has_dotdot_component(std::string_view path);

// A name that may be placed below a folder: not empty, not absolute, no ".."
// component.
bool is_safe_relative_path(std::string_view path);

// What a plain file name is used for besides naming a file.
enum class PlainNameUse { kFile, kFileAndUrl };

// One component naming a file in a given folder: not empty, not "." or "..",
// no '/' and no control character (NUL, CR and LF among them). A name that
// also ends a URL holds no backslash, '?' or '#' either, which would make the URL
// ask for something else than the file's name says.
bool is_plain_file_name(std::string_view name, PlainNameUse use = PlainNameUse::kFile);

}  // namespace korvane
