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

struct Entry {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN where the file system does not tell
};

std::vector<Entry> entries(int dir_fd) {
  std::vector<Entry> found;
  int listing = ::dup(dir_fd);
  if (listing < 0) return found;
  DIR *dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return found;
  }
  while (dirent *e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      found.push_back({e->d_name, e->d_type});
  ::closedir(dir);
  return found;
}

// The listing's type spares a stat per entry; only an unknown type is asked.
bool is_directory(int dir_fd, const Entry &e) {
  if (e.type != DT_UNKNOWN) return e.type == DT_DIR;
  struct stat st;
  return ::fstatat(dir_fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Empties the open directory `dir_fd` whose path (for the log) is `path`.
// An entry's path is formed only when a failure is logged.
void remove_contents(int dir_fd, const std::string &path) {
  const auto entry_path = [&](const Entry &e) { return korvane::fix_path(path + "/" + e.name); };
  for (const Entry &e : entries(dir_fd)) {
    if (is_directory(dir_fd, e)) {
      korvane::UniqueFd child(::openat(dir_fd, e.name.c_str(), kDirFlags));
      if (child) remove_contents(child.get(), entry_path(e));
      if (::unlinkat(dir_fd, e.name.c_str(), AT_REMOVEDIR) != 0)
        i_debuglog("could not delete directory %s\r\n", entry_path(e).c_str());
    } else if (::unlinkat(dir_fd, e.name.c_str(), 0) != 0) {
      i_debuglog("could not delete %s\r\n", entry_path(e).c_str());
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
