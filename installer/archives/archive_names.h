// Names and header texts that reach the archive directory or a request line
// from outside (the account server, the offline product file, installer.xml).
#pragma once

#include <string>
#include <string_view>

#include "platform/path_checks.h"

namespace korvane::archives {

// The download's user agent for a row; control characters (CR and LF among
// them) are left out of the user and computer names so that neither can add
// a header line.
std::string user_agent(int id, const char *user, const char *compname);

}  // namespace korvane::archives
