/*
 * Removes folder trees through open descriptors. empty_folder_at lists a folder once and hands
 * each entry to remove_entry, which unlinks files and links and recurses through remove_folder_at
 * into subfolders opened without following a link. Every entry is attempted even after one fails,
 * and each failure reaches the caller's callback with its path. The RemovalOrder applies only to
 * the top folder's own entries; deeper levels get none.
 */
#include "platform/folder_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Removes one entry of `folder`; false when it stayed (`failed` was told).
bool remove_entry(int folder, const FolderEntry &e, const std::string &path,
                  const RemovalFailure &failed) {
  // An entry's path is formed only when a failure is told.
  if (!is_folder(folder, e)) {
    // An entry that is already gone counts as removed.
    if (::unlinkat(folder, e.name.c_str(), 0) == 0 || errno == ENOENT) return true;
    failed(path + "/" + e.name, false);
    return false;
  }
  const UniqueFd child(::openat(folder, e.name.c_str(), kFolderFlags));
  if (child) return remove_folder_at(folder, e.name, child.get(), path + "/" + e.name, failed);
  // A folder that cannot be opened is still removed when it happens to be empty.
  if (::unlinkat(folder, e.name.c_str(), AT_REMOVEDIR) == 0) return true;
  failed(path + "/" + e.name, true);
  return false;
}

}  // namespace

bool empty_folder_at(int folder, const std::string &path, const RemovalFailure &failed,
                     const RemovalOrder &order) {
  const auto entries = entries_at(folder);
  if (!entries) return false;
  bool all = true;
  const FolderEntry *last = nullptr;
  if (!order.first.empty())
    for (const FolderEntry &e : *entries)
      if (e.name == order.first) all = remove_entry(folder, e, path, failed) && all;
  for (const FolderEntry &e : *entries) {
    if (e.name == order.first && !order.first.empty()) continue;
    if (e.name == order.last && !order.last.empty()) {
      last = &e;
      continue;
    }
    // remove_entry runs before the &&, so one failure never skips the entries after it.
    all = remove_entry(folder, e, path, failed) && all;
  }
  // The marker stays on a folder that still holds something.
  if (last && all) all = remove_entry(folder, *last, path, failed);
  return all;
}

bool remove_folder_at(int parent, const std::string &name, int folder, const std::string &path,
                      const RemovalFailure &failed, const RemovalOrder &order) {
  // Its answer is not needed: the rmdir below fails on whatever stayed and reports the folder.
  empty_folder_at(folder, path, failed, order);
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return true;
  failed(path, true);
  return false;
}

bool make_new_folder_at(int parent, const std::string &prefix, std::string &made) {
  std::string tmpl = descriptor_path(parent) + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return false;
  // mkdtemp takes only a path, so the template goes through the descriptor's /proc path. The name
  // kept is the prefix and the six characters mkdtemp put in place of XXXXXX; for example, prefix
  // "k." gives "k." and six more.
  made = tmpl.substr(tmpl.size() - prefix.size() - 6);
  return true;
}

}  // namespace korvane
