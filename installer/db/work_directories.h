// The installer's own settings in installer.xml that name folders
// (TmpPath, RadivPath, ArchivePath, InstallPath): the one place that reads
// them.
#pragma once

#include <optional>
#include <string>

#include "mxml.h"

namespace korvane::db {

// Installer:<name> of a parsed installer.xml, as written; none when it is
// missing or empty.
std::optional<std::string> installer_setting(MXML_NODE *base, const char *name);

// The same read from installer.xml; none with the reader's message, or
// "<name> key does not exist in XML" when the file reads but has no such
// setting.
std::optional<std::string> installer_setting(const char *name, std::string &message);

}  // namespace korvane::db
