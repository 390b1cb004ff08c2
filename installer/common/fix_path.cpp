// Path normalisation: collapse separator runs, drop a trailing '/'; and the
// lexical form that resolves "." and "..".
#include <algorithm>
#include <vector>

#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace korvane {

// Runs of '/' and '\' collapse into one '/'. For example, "a//b\\c/" becomes "a/b/c" and "//"
// becomes "/". An empty path stays empty.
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
  // The size check keeps a lone "/" intact.
  if (out.size() >= 2 && out.back() == '/') out.pop_back();
  return out;
}

std::string canonical_path(std::string_view path) {
  const std::string fixed = fix_path(path);
  const bool absolute = !fixed.empty() && fixed[0] == '/';
  std::vector<std::string_view> parts;
  const std::string_view text(fixed);
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t slash = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    // ".." pops the previous part unless that part is itself "..". So "/a/../../b" gives "/b", and
    // the relative "../a/.." gives "..".
    if (part == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else if (part != ".." || !absolute)
      parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  // A path that resolves to nothing, such as "a/..", becomes "."; an empty input stays empty.
  return out.empty() && !fixed.empty() ? "." : out;
}

}  // namespace korvane

// Null gives null; otherwise the caller gets a malloc'd copy to free.
extern "C" char *i_fix_path(const char *path) {
  return path ? korvane::malloc_copy(korvane::fix_path(path)) : nullptr;
}
