/*
 * Prefixes the system's fixed absolute paths with KORVANE_ROOT, which is read again on each call.
 */
#include "platform/paths.h"

#include <cstdlib>

namespace korvane {

const char *nonempty_env(const char *name) {
  const char *v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

std::string root_prefix() {
  const char *root = nonempty_env("KORVANE_ROOT");
  if (!root) return {};
  std::string r(root);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  // "/tmp/r//" trims to "/tmp/r", while "/" or "///" ends as an empty prefix, so paths stay as
  // given.
  if (r == "/") r.clear();
  return r;
}

std::string rooted_path(std::string_view absolute) {
  return root_prefix() + std::string(absolute);
}

}  // namespace korvane
