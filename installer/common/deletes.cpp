// Removing single files, and the forced removal used when an installed file
// is replaced (renamed out of the way first, so the old inode can live on).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace {

// lstat: a dangling link is still an entry that must be removed.
bool entry_exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first of "%s.tmp", "%s.tmp.1", "%s.tmp.2", ... that is free or can be
// freed.
std::string free_temporary_name(const std::string &file) {
  for (int n = 0;; ++n) {
    std::string name = file + ".tmp";
    if (n > 0) {
      name += '.';
      name += std::to_string(n);
    }
    if (!entry_exists(name) || ::unlink(name.c_str()) == 0) return name;
  }
}

}  // namespace

extern "C" int i_delete_file(const char *path) {
  return path && ::unlink(korvane::fix_path(path).c_str()) == 0;
}

extern "C" int i_delete_file_inodeforce(const char *path, const char *spare_dir) {
  if (!path) return 1;
  const std::string file = korvane::fix_path(path);
  if (!entry_exists(file)) return 1;
  const std::string temporary = free_temporary_name(file);
  if (::rename(file.c_str(), temporary.c_str()) != 0) {
    i_debuglog("%s(): unable to rename %s to %s\r\n", korvane::kCommonSource, file.c_str(),
               temporary.c_str());
    return 0;
  }
  if (::unlink(temporary.c_str()) == 0) return 1;
  i_debuglog("%s(): unable to remove temp file %s\r\n", korvane::kCommonSource, temporary.c_str());
  const size_t slash = temporary.rfind('/');
  // Without a spare directory the file stays beside the original: "/" plus the
  // name would put it, and unlink a namesake, in the root directory.
  if (slash == std::string::npos || !spare_dir || !*spare_dir) return 1;
  const std::string spare = korvane::fix_path(std::string(spare_dir) + "/" + temporary.substr(slash + 1));
  ::unlink(spare.c_str());
  ::rename(temporary.c_str(), spare.c_str());
  return 1;
}
