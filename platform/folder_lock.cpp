/*
 * Opens the folder holding the file and waits in flock(LOCK_EX), retrying each wait a signal
 * interrupts; a failed open or lock leaves held() false and error() holding the system's text.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "platform/path_parts.h"

namespace korvane {

FolderLock::FolderLock(const std::string &file) {
  fd_.reset(::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int rc = -1;
  if (fd_) {
    while ((rc = ::flock(fd_.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  held_ = rc == 0;
  if (!held_) err_ = std::strerror(errno);
}

}  // namespace korvane
