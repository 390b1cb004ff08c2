// Whole-file reading and writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "platform/regular_file_open.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane {

// len is zeroed first, so every failure leaves it at 0. The size is taken once from fstat. A file
// that grows afterwards is read only up to that size. One that shrinks fails with the short-read
// message.
MallocText read_open_file(int fd, size_t &len, std::string &err) {
  len = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    err = std::strerror(errno);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  // One byte more than the size, all cleared, so the contents always end in a NUL. An empty file
  // gives a one-byte buffer holding "" with len 0.
  MallocText buffer(static_cast<char *>(std::calloc(size + 1, 1)));
  if (!buffer) {
    err = std::strerror(ENOMEM);
    return nullptr;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buffer.get() + done, size - done);
    // A read cut short by a signal is retried; it is not treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = std::strerror(errno);
      return nullptr;
    }
    // End of file before the fstat size was reached. For example, a file reported at 40 bytes that
    // now holds 10 gives "short read: 10 of 40 bytes".
    if (n == 0) {
      err = "short read: " + std::to_string(done) + " of " + std::to_string(size) + " bytes";
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  len = size;
  return buffer;
}

int open_input_file(const std::string &path, std::string &err) {
  // The open itself never follows a link, so the name is resolved first
  // (realpath opens nothing, so a FIFO cannot stall it).
  MallocText resolved(::realpath(path.c_str(), nullptr));
  // A name that realpath cannot resolve (missing, or a dangling link) fails here with realpath's
  // errno.
  const int fd = resolved ? open_regular_nofollow(AT_FDCWD, resolved.get(), O_RDONLY, 0, FileOwner::kAnyone) : -1;
  // EINVAL from the open is reported as "not a regular file"; any other errno gets the system's
  // text.
  if (fd < 0) err = errno == EINVAL ? "not a regular file" : std::strerror(errno);
  return fd;
}

}  // namespace korvane

// On success the buffer passes to the caller, who frees it. *len is 0 on every failure. The path
// goes through fix_path before it is opened.
extern "C" char *i_read_file(const char *path, size_t *len, char *err, size_t errlen) {
  if (len) *len = 0;
  if (!path) {
    korvane::set_error(err, errlen, "invalid path");
    return nullptr;
  }
  std::string message;
  korvane::UniqueFd fd(korvane::open_input_file(korvane::fix_path(path), message));
  if (!fd) {
    korvane::set_error(err, errlen, message);
    return nullptr;
  }
  size_t size = 0;
  korvane::MallocText contents = korvane::read_open_file(fd.get(), size, message);
  if (!contents) {
    korvane::set_error(err, errlen, message);
    return nullptr;
  }
  if (len) *len = size;
  return contents.release();
}

extern "C" int i_write_file(const char *path, const void *data, size_t len, char *err, size_t errlen) {
  if (!path) {
    korvane::set_error(err, errlen, "invalid path");
    return 0;
  }
  // O_TRUNC drops any old contents before the first write, so a later failure leaves the file
  // empty or partly written.
  korvane::UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) {
    korvane::set_error(err, errlen, std::strerror(errno));
    return 0;
  }
  size_t done = 0;
  if (!korvane::write_all(fd.get(), data, len, &done)) {
    // When write_all fails with EIO, the message counts the bytes that got through, for example
    // "short write: 512 of 2048 bytes". Any other errno gets the system's text.
    korvane::set_error(err, errlen,
                       errno != EIO ? std::string(std::strerror(errno))
                                    : "short write: " + std::to_string(done) + " of " + std::to_string(len) + " bytes");
    return 0;
  }
  // A deferred write error (full disk on a network file system) shows at close.
  if (::close(fd.release()) != 0) {
    korvane::set_error(err, errlen, std::strerror(errno));
    return 0;
  }
  return 1;
}
