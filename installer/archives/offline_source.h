// The offline directory's product file.
#pragma once

#include <string>

#include "i_globals.h"

namespace korvane::archives {

// "<offline dir>/<prefix>offline_licenses.xml"; either part may be missing.
inline std::string offline_list_path(const char *offline_dir) {
  const char *prefix = i_global()->offline_prefix;
  return std::string(offline_dir ? offline_dir : "") + "/" + (prefix ? prefix : "") +
         "offline_licenses.xml";
}

}  // namespace korvane::archives
