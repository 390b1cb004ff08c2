#include "installer/package/install_path_check.h"

#include "platform/printable_text.h"

namespace korvane::pkg {
namespace {

bool refused(const std::string &path, const char *fault, std::string &message) {
  message = "install path '" + printable(path, false, true) + "' " + fault;
  return false;
}

}  // namespace

bool absolute_install_path(const char *path, std::string &message) {
  const std::string given = path ? path : "";
  if (given.empty() || given[0] != '/') return refused(given, "is not absolute", message);
  return true;
}

bool new_install_path(const char *path, std::string &message) {
  if (!absolute_install_path(path, message)) return false;
  if (!is_utf8(path)) return refused(path, "is not valid UTF-8", message);
  return true;
}

}  // namespace korvane::pkg
