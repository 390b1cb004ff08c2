#include "platform/locked_file.h"

#include <fcntl.h>

#include "platform/locked_file_at.h"

namespace korvane {

// The same open as below a directory, from the working directory.
int open_locked(const char *path, int flags, mode_t mode, std::string &err) {
  return open_locked_at(AT_FDCWD, path, flags, mode, err);
}

}  // namespace korvane
