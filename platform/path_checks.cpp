#include "platform/path_checks.h"

namespace korvane {

bool has_dotdot_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool is_safe_relative_path(std::string_view path) {
  return !path.empty() && path.front() != '/' && !has_dotdot_component(path);
}

}  // namespace korvane
