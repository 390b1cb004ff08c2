#include "installer/package/install_path_check.h"

namespace korvane::pkg {

bool absolute_install_path(const char *path, std::string &message) {
  if (path && path[0] == '/') return true;
  message = std::string("install path '") + (path ? path : "") + "' is not absolute";
  return false;
}

}  // namespace korvane::pkg
