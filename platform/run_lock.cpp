#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/regular_file_open.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

struct HeldLock {
  std::string path;
  UniqueFd fd;
};

HeldLock &held() {
  static HeldLock lock;  // never released before exit
  return lock;
}

// A run of this program as root or as this user: one that may hold the lock.
bool installer_run(const LockHolder &holder) {
  return holder.runs_this_program && holder.user &&
         (*holder.user == 0 || *holder.user == ::geteuid());
}

}  // namespace

RunLockResult hold_run_lock(const std::string &path, std::string &err,
                            std::optional<LockHolder> &holder) {
  holder.reset();
  HeldLock &lock = held();
  if (lock.fd && lock.path == path) return RunLockResult::kHeld;
  // Whoever owns an existing lock file, it becomes root's below: a lock that
  // another user may open is one that user can hold to block every run.
  UniqueFd fd(open_regular_nofollow(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT, 0600,
                                    FileOwner::kAnyone));
  // On a read-only file system an existing lock file still locks (flock needs
  // no write access), so the run goes on and its write fails with its reason.
  const bool read_only = !fd && errno == EROFS;
  if (read_only)
    fd = UniqueFd(open_regular_nofollow(AT_FDCWD, path.c_str(), O_RDONLY, 0, FileOwner::kAnyone));
  if (!fd) {
    err = std::strerror(errno);
    return RunLockResult::kFailed;
  }
  // Changing owner and mode revokes no descriptor: a user who opened the
  // file while it was open to others keeps it, and can hold the lock.
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) {
    err = std::strerror(errno);
    return RunLockResult::kFailed;
  }
  const bool was_open_to_others =
      before.st_uid != ::geteuid() ||
      (before.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0;
  if (!read_only && (::fchown(fd.get(), ::geteuid(), ::getegid()) != 0 ||
                     ::fchmod(fd.get(), 0600) != 0)) {
    err = std::strerror(errno);
    return RunLockResult::kFailed;
  }
  int rc;
  while ((rc = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    if (errno != EWOULDBLOCK) {
      err = std::strerror(errno);
      return RunLockResult::kFailed;
    }
    // Whose the file was tells only the first run after it became root's;
    // the holder itself tells every run.
    holder = lock_holder(fd.get());
    if (holder) return installer_run(*holder) ? RunLockResult::kBusy : RunLockResult::kHeldByOthers;
    return was_open_to_others ? RunLockResult::kHeldByOthers : RunLockResult::kBusy;
  }
  lock.path = path;
  lock.fd = std::move(fd);
  return RunLockResult::kHeld;
}

}  // namespace korvane
