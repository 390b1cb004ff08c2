#include "platform/locked_file_at.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

int open_locked_at(int dirfd, const char *name, int flags, mode_t mode, std::string &err) {
  const bool truncate = flags & O_TRUNC;
  int fd = ::openat(dirfd, name, (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    err = std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
    err = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace korvane
