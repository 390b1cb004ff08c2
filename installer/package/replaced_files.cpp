/*
 * Writes new contents for installed files and puts them in place in batches. write reaches the
 * destination through walk_, refuses a link standing there, fills a NewFileBeside with the old
 * file's owner and mode, records the old and new state, and queues the file in batch_ and
 * waiting_. put_in_place syncs the batch's records and data, commits each file, then syncs the
 * folders.
 */
#include "installer/package/replaced_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "installer/package/package_text.h"
#include "platform/write_all.h"

namespace korvane::pkg {

ReplacedFiles::ReplacedFiles(const char *install_path)
    : walk_(install_path), batch_(current_journal()) {}

bool ReplacedFiles::write(const std::string &destination, std::string_view data, WalkFault &fault,
                          std::string &err) {
  const auto failed = [&err] {
    err = std::strerror(errno);
    return false;
  };
  auto place = walk_.place(destination, true, fault);
  if (!place) return failed();
  struct stat there {};
  // Looked up through the folder the walk opened, without following a link; ENOENT only means the
  // file is new, and any other error fails the write.
  const bool existed = ::fstatat(place->folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return failed();
  if (existed && S_ISLNK(there.st_mode)) {
    fault.link = true;
    fault.path = fix_path(destination);
    errno = ELOOP;
    return failed();
  }
  auto made = std::make_unique<NewFileBeside>(place->folder, place->name);
  if (made->fd() < 0) return failed();
  // Owner before mode: chown clears the set-id bits on Linux.
  if (existed && (there.st_uid != ::geteuid() || there.st_gid != ::getegid()) &&
      ::fchown(made->fd(), there.st_uid, there.st_gid) != 0)
    return failed();
  // Only the permission, set-id and sticky bits are copied: a mode of 0104755 gives 04755.
  if (existed && ::fchmod(made->fd(), there.st_mode & 07777) != 0) return failed();
  if (!write_all(made->fd(), data)) return failed();
  // What is put there is recorded first: a later run tells our file from
  // the administrator's by it.
  batch_.start();
  if (!note_found(destination, existed ? &there : nullptr) || !note_written(destination, made->fd()) ||
      !made->finish())
    return failed();
  waiting_.insert(fix_path(destination));
  // Configuration files all: each on the disk before its rename.
  batch_.add(Replacement{destination, std::move(*place), std::move(made)}, off_t(data.size()),
             Durability::kBeforeRename);
  std::string not_put;
  // A batch that is not full leaves the file waiting and answers true; a full one is put in place
  // here, and only err is passed back.
  return !batch_.full() || put_in_place(not_put, err);
}

bool ReplacedFiles::waits(const std::string &destination) const {
  return waiting_.count(fix_path(destination)) > 0;
}

bool ReplacedFiles::put_in_place(std::string &failed, std::string &err) {
  std::vector<Replacement> replacements;
  waiting_.clear();
  const bool recorded = batch_.take(replacements);
  const bool synced = recorded && batch_.sync_data();
  // When the sync failed, the first file is named and none is committed; otherwise the first
  // commit that fails stops the loop.
  for (Replacement &r : replacements)
    if (!synced || !r.file->commit()) {
      failed = r.destination;
      err = std::strerror(errno);
      return false;
    }
  if (batch_.sync_folders()) return true;
  failed = replacements.empty() ? "" : replacements.back().destination;
  err = std::strerror(errno);
  return false;
}

bool replace_installed_file(const char *install_path, const std::string &destination,
                            std::string_view data, WalkFault &fault, std::string &err) {
  ReplacedFiles file(install_path);
  std::string failed;
  return file.write(destination, data, fault, err) && file.put_in_place(failed, err);
}

}  // namespace korvane::pkg
