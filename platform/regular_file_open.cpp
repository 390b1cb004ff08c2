/*
 * Opens without following links and without blocking on a FIFO or device. It then checks the
 * opened descriptor itself rather than the path, so a file swapped in after the open is still what
 * gets checked.
 */
#include "platform/regular_file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace korvane {

int open_regular_nofollow(int dirfd, const char *path, int flags, mode_t mode, FileOwner owner,
                          struct stat *out) {
  UniqueFd fd(::openat(dirfd, path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd) return -1;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return -1;
  const SafetyFault fault = check_status(st, {FileKind::kRegular, owner, false});
  if (fault != SafetyFault::kNone) {
    errno = fault_errno(fault);
    return -1;
  }
  // Keep O_NONBLOCK when the caller asked for it.
  if (!(flags & O_NONBLOCK)) {
    const int fl = ::fcntl(fd.get(), F_GETFL);
    // Clears only O_NONBLOCK and keeps the other status flags.
    if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return -1;
  }
  if (out) *out = st;
  // The caller owns the descriptor only from here; every earlier return leaves it in fd.
  return fd.release();
}

}  // namespace korvane
