// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane {

// Writes all of `data` to a file or pipe, again after EINTR and short
// writes. False with errno set on failure (EIO when the descriptor takes
// nothing); `written`, when given, receives how many bytes went out.
bool write_all(int fd, std::string_view data, std::size_t *written = nullptr);

inline bool write_all(int fd, const void *data, std::size_t len, std::size_t *written = nullptr) {
  return write_all(fd, std::string_view(static_cast<const char *>(data), len), written);
}

// The same to a socket, with MSG_NOSIGNAL: a peer that has gone is a
// failure (EPIPE), not a SIGPIPE.
bool send_all(int fd, std::string_view data, std::size_t *written = nullptr);

inline bool send_all(int fd, const void *data, std::size_t len, std::size_t *written = nullptr) {
  return send_all(fd, std::string_view(static_cast<const char *>(data), len), written);
}

}  // namespace korvane
