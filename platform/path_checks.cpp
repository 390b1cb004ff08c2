/*
 * Pure string tests on outside paths and names. A path fails when it is absolute or any
 * '/'-separated component is "..". A name fails when it could reach another folder entry or
 * carries control bytes.
 */
#include "platform/path_checks.h"

namespace korvane {

bool has_dotdot_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Only whole components count: "a/..b" passes, "a/../b" fails.
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_safe_relative_path(std::string_view path) {
  return !path.empty() && path.front() != '/' && !has_dotdot_component(path);
}

bool is_plain_file_name(std::string_view name, PlainNameUse use) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return false;
    if (use == PlainNameUse::kFileAndUrl && (c == '\\' || c == '?' || c == '#')) return false;
  }
  return true;
}

}  // namespace korvane
