#include "installer/package/install_path_check.h"

#include "platform/printable_text.h"

namespace korvane::pkg {

bool absolute_install_path(const char *path, std::string &message) {
  const std::string given = path ? path : "";
  const char *fault = nullptr;
  if (given.empty() || given[0] != '/')
    fault = "is not absolute";
  else if (!is_utf8(given))
    fault = "is not valid UTF-8";
  if (!fault) return true;
  message = "install path '" + printable(given, false, true) + "' " + fault;
  return false;
}

}  // namespace korvane::pkg
