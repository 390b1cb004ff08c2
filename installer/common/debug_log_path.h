// The debug log's file, decided from installer.xml and the environment.
#pragma once

#include <optional>
#include <string>

namespace korvane {

// The log file's path, or none when it would be longer than the system's
// 1023 characters (the text then goes to standard error).
std::optional<std::string> debug_log_path();

}  // namespace korvane
