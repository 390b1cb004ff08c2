#include "platform/folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_walk.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The listing's type spares a stat per entry; only an unknown type is asked.
bool is_folder(int dirfd, const FolderEntry &e) {
  if (e.type != DT_UNKNOWN) return e.type == DT_DIR;
  struct stat st;
  return ::fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void empty_folder_at(int folder, const std::string &path, const RemovalFailure &failed) {
  const auto entries = entries_at(folder);
  if (!entries) return;
  for (const FolderEntry &e : *entries) {
    // An entry's path is formed only when a failure is told.
    if (!is_folder(folder, e)) {
      if (::unlinkat(folder, e.name.c_str(), 0) != 0) failed(path + "/" + e.name, false);
      continue;
    }
    const UniqueFd child(::openat(folder, e.name.c_str(), kFolderFlags));
    if (child) {
      remove_folder_at(folder, e.name, child.get(), path + "/" + e.name, failed);
    } else if (::unlinkat(folder, e.name.c_str(), AT_REMOVEDIR) != 0) {
      failed(path + "/" + e.name, true);
    }
  }
}

bool remove_folder_at(int parent, const std::string &name, int folder, const std::string &path,
                      const RemovalFailure &failed) {
  empty_folder_at(folder, path, failed);
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return true;
  failed(path, true);
  return false;
}

}  // namespace korvane
