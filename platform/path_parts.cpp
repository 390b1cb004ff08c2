/*
 * Splits a path at its last '/' as text alone: "a/b" gives "a" and "b", "/x" gives "/" and "x",
 * "b" gives "." and "b".
 */
#include "platform/path_parts.h"

namespace korvane {

std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace korvane
