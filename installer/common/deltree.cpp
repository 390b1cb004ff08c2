// Removing a directory with everything below it. Works on descriptors and
// never follows a symbolic link: a link is removed, the tree it points into
// is left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "platform/folder_removal.h"
#include "platform/unique_fd.h"

void korvane::log_removal_failure(const std::string &path, bool folder) {
  i_debuglog(folder ? "could not delete directory %s\r\n" : "could not delete %s\r\n", path.c_str());
}

extern "C" int i_deltree(const char *path) {
  if (!path) return 0;
  const std::string top = korvane::fix_path(path);
  struct stat st;
  if (::lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    i_debuglog("%s does not exist\r\n", top.c_str());
    return 0;
  }
  korvane::UniqueFd dir(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir) korvane::empty_folder_at(dir.get(), top, korvane::log_removal_failure);
  dir.reset();
  if (::rmdir(top.c_str()) != 0) korvane::log_removal_failure(top, true);
  return 1;
}
