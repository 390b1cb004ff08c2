#include "platform/locked_file_at.h"

#include "platform/regular_file_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

int open_locked_at(int dirfd, const char *name, int flags, mode_t mode, std::string &err) {
  const bool truncate = flags & O_TRUNC;
  // Owners are left as they are: an existing file keeps its owner and only
  // gets new content.
  int fd = open_regular_nofollow(dirfd, name, flags & ~O_TRUNC, mode, FileOwner::kAnyone);
  if (fd < 0) {
    err = std::strerror(errno);
    return -1;
  }
  // The size is taken under the lock: a writer that finished between the
  // open and the lock has left content that must go. An empty file (a new
  // one, above all) is not truncated: on ext4 a truncation to zero makes the
  // file's data be written out at close, one disk write per file for every
  // file extraction creates.
  struct stat st;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      (truncate && (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)))) {
    err = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace korvane
