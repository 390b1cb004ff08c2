// Pure checks on relative paths taken from outside (archives, packages, URLs).
#pragma once

#include <string_view>

namespace korvane {

// True when one '/'-separated component of `path` is exactly "..".
bool has_dotdot_component(std::string_view path);

// A name that may be placed below a folder: not empty, not absolute, no ".."
// component.
bool is_safe_relative_path(std::string_view path);

}  // namespace korvane
