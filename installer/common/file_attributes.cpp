// Owner, group and permission changes.
#include <sys/stat.h>
#include <unistd.h>

#include "installer_common.h"
#include "installer/common/common_internal.h"

extern "C" int i_chown(const char *path, uid_t owner, gid_t group) {
  // Nothing to change counts as failure: callers expect a known owner or group.
  if (!path || (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1))) return 0;
  return ::chown(korvane::fix_path(path).c_str(), owner, group) == 0;
}

extern "C" int i_chmod(const char *path, mode_t mode) {
  return path && ::chmod(korvane::fix_path(path).c_str(), mode) == 0;
}
