// Creating directories with their parents and removing empty ones.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace {

bool is_directory(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path and each ancestor, cutting at the last '/' again and again; the
// empty prefix left of a leading '/' is not a level.
std::vector<std::string> path_and_ancestors(const std::string &path) {
  std::vector<std::string> levels;
  for (std::string level = path; !level.empty();) {
    levels.push_back(level);
    size_t slash = level.rfind('/');
    if (slash == std::string::npos) break;
    level.resize(slash);
  }
  return levels;
}

}  // namespace

extern "C" int i_mkdir(const char *path) {
  if (!path) return 0;
  const std::vector<std::string> levels = path_and_ancestors(korvane::fix_path(path));
  if (levels.empty()) return 0;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (is_directory(*level)) continue;
    if (::mkdir(level->c_str(), 0777) != 0 && !(errno == EEXIST && is_directory(*level))) return 0;
  }
  return 1;
}

extern "C" int i_delete_dir(const char *path) {
  return path && ::rmdir(korvane::fix_path(path).c_str()) == 0;
}

extern "C" int i_delete_recurse_emptydirs(const char *path) {
  if (!path) return 1;
  for (const std::string &level : path_and_ancestors(korvane::fix_path(path)))
    if (::rmdir(level.c_str()) != 0) break;
  return 1;
}
