// Removing a directory with everything below it. Works on descriptors and
// never follows a symbolic link: a link is removed, the tree it points into
// is left alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "platform/unique_fd.h"

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> entry_names(int dir_fd) {
  std::vector<std::string> names;
  int listing = ::dup(dir_fd);
  if (listing < 0) return names;
  DIR *dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return names;
  }
  while (dirent *e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

// Empties the open directory `dir_fd` whose path (for the log) is `path`.
void remove_contents(int dir_fd, const std::string &path) {
  for (const std::string &name : entry_names(dir_fd)) {
    const std::string entry = korvane::fix_path(path + "/" + name);
    struct stat st;
    const bool is_dir = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (is_dir) {
      korvane::UniqueFd child(::openat(dir_fd, name.c_str(), kDirFlags));
      if (child) remove_contents(child.get(), entry);
      if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0)
        i_debuglog("could not delete directory %s\r\n", entry.c_str());
    } else if (::unlinkat(dir_fd, name.c_str(), 0) != 0) {
      i_debuglog("could not delete %s\r\n", entry.c_str());
    }
  }
}

}  // namespace

extern "C" int i_deltree(const char *path) {
  if (!path) return 0;
  const std::string top = korvane::fix_path(path);
  struct stat st;
  if (::lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    i_debuglog("%s does not exist\r\n", top.c_str());
    return 0;
  }
  korvane::UniqueFd dir(::open(top.c_str(), kDirFlags));
  if (dir) remove_contents(dir.get(), top);
  dir.reset();
  if (::rmdir(top.c_str()) != 0) i_debuglog("could not delete directory %s\r\n", top.c_str());
  return 1;
}
