/*
 * Opens an unnamed scratch file in the rooted /var/tmp, then in /tmp. When both fail, it reports
 * the first folder and its error.
 */
#include "platform/private_temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace korvane {

namespace {

int open_in(const std::string &folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // Only these errors mean the file system lacks O_TMPFILE. Any other error, such as a missing
  // folder, returns -1 so the caller tries the next folder.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without unnamed files: a fresh name, removed at once.
  std::string name = folder + "/.korvane-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  // Unlinking at once leaves only the descriptor, as with O_TMPFILE.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

int open_private_temp_file(std::string &folder, std::string &err) {
  std::string first_folder;
  for (std::string_view place : {kVarTmp, kTmp}) {
    folder = rooted_path(place);
    const int fd = open_in(folder);
    if (fd >= 0) return fd;
    if (first_folder.empty()) {
      first_folder = folder;
      err = std::strerror(errno);
    }
  }
  folder = first_folder;
  return -1;
}

}  // namespace korvane
