// Fixed absolute paths of the system, formed under the root prefix.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The root prefix: the value of KORVANE_ROOT, empty when unset. Read on every
// call so that tests can point the whole system at a temporary folder.
std::string root_prefix();

// Every fixed absolute path of the system ("/etc/korvane/installer.xml",
// "/var/log/korvaneinstaller", "/var/tmp", "/tmp", ...) goes through here.
std::string rooted_path(std::string_view absolute);

// The system's fixed places, in one table.
inline constexpr std::string_view kInstallerXml = "/etc/korvane/installer.xml";
inline constexpr std::string_view kLogFolder = "/var/log/korvaneinstaller";
inline constexpr std::string_view kVarTmp = "/var/tmp";
inline constexpr std::string_view kTmp = "/tmp";

// getenv that treats an empty value as unset.
const char *nonempty_env(const char *name);

}  // namespace korvane
