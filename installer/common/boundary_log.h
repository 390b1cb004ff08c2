// For exported functions that have no message buffer: the reason of a
// failure caught at the C surface goes to the debug log instead of being lost.
#pragma once

#include <string>

#include "installer_common.h"
#include "platform/c_boundary.h"

namespace korvane {

inline auto log_reason(const char *function) {
  return [function](const std::string &why) { i_debuglog("%s(): %s\r\n", function, why.c_str()); };
}

}  // namespace korvane
