// Path normalisation: collapse separator runs, drop a trailing '/'.
#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace korvane {

std::string fix_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  bool in_separator = false;
  for (char c : path) {
    const bool separator = c == '/' || c == '\\';
    if (separator && in_separator) continue;
    out.push_back(separator ? '/' : c);
    in_separator = separator;
  }
  if (out.size() >= 2 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace korvane

extern "C" char *i_fix_path(const char *path) {
  return path ? korvane::malloc_copy(korvane::fix_path(path)) : nullptr;
}
