// The debug log's file, decided from installer.xml and the environment.
#pragma once

#include <optional>
#include <string>

namespace korvane {

struct DebugLogLocation {
  std::string directory;
  std::string file;
};

// Where the log goes, decided afresh, without creating anything; none when
// the file's path would be longer than the system's 1023 characters.
std::optional<DebugLogLocation> debug_log_location();

// The log file's path, its directory created when missing, or none when it would be longer than the system's
// 1023 characters (the text then goes to standard error).
std::optional<std::string> debug_log_path();

}  // namespace korvane
