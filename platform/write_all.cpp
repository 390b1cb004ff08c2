#include "platform/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

bool write_all(int fd, std::string_view data, std::size_t *written) {
  std::size_t done = 0;
  bool socket = true;
  bool ok = true;
  while (done < data.size()) {
    const char *from = data.data() + done;
    const std::size_t left = data.size() - done;
    const ssize_t n = socket ? ::send(fd, from, left, MSG_NOSIGNAL) : ::write(fd, from, left);
    if (n < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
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

}  // namespace korvane
