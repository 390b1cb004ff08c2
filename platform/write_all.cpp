#include "platform/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

// One loop for both: a file is written with write() alone, so that each
// call costs one system call and not a failing send() first.
bool put_all(int fd, std::string_view data, std::size_t *written, bool socket) {
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const char *from = data.data() + done;
    const std::size_t left = data.size() - done;
    const ssize_t n = socket ? ::send(fd, from, left, MSG_NOSIGNAL) : ::write(fd, from, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return ok;
}

}  // namespace

bool write_all(int fd, std::string_view data, std::size_t *written) {
  return put_all(fd, data, written, false);
}

bool send_all(int fd, std::string_view data, std::size_t *written) {
  return put_all(fd, data, written, true);
}

}  // namespace korvane
