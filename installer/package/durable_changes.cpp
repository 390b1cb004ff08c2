/*
 * Syncs each file system touched by a run once: FileSystems keeps one duplicated folder descriptor
 * per device, and sync() calls syncfs on each; add(path) climbs to the nearest existing folder
 * first.
 */
#include "installer/package/durable_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_parts.h"

namespace korvane::pkg {

void FileSystems::add(int folder) {
  struct stat st {};
  // A second folder on an already held device adds nothing.
  if (::fstat(folder, &st) != 0 || held_.count(st.st_dev)) return;
  // The copy outlives the caller's descriptor, which may close.
  UniqueFd copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (copy) held_.emplace(st.st_dev, std::move(copy));
}

bool FileSystems::sync() const {
  // The first failure returns at once; later file systems are left unsynced.
  for (const auto &[device, folder] : held_)
    if (::syncfs(folder.get()) != 0) return false;
  return true;
}

void FileSystems::add(const std::string &path) {
  for (std::string at = path.empty() ? "/" : path;; at = folder_of(at)) {
    const UniqueFd folder(::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) return add(folder.get());
    // Only a missing part climbs further, e.g. "/a/b" gone tries "/a", then "/"; other errors give
    // up.
    if ((errno != ENOENT && errno != ENOTDIR) || at == "/" || at == ".") return;
  }
}

bool sync_file_system_of(const std::string &path) {
  FileSystems system;
  system.add(path);
  return system.sync();
}

}  // namespace korvane::pkg
