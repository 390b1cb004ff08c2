// Seeding the generator from an EGD socket. OpenSSL 3 no longer speaks the
// protocol, so the program does: "read entropy" (1) for 255 bytes, answered
// by a count byte and that many bytes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cstring>

#include "installer/startup/startup_steps.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane::startup {
namespace {

bool read_all(int fd, unsigned char *data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = read(fd, data, len);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int egd_seed(const std::string &socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return -1;
  // A daemon that never answers must not hold the start-up.
  timeval limit{10, 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return -1;
  const unsigned char request[2] = {0x01, 255};
  unsigned char count = 0;
  if (!send_all(fd.get(), request, sizeof request) || !read_all(fd.get(), &count, 1)) return -1;
  unsigned char bytes[255];
  if (count == 0 || !read_all(fd.get(), bytes, count)) return -1;
  RAND_add(bytes, count, count);
  OPENSSL_cleanse(bytes, sizeof bytes);
  return count;
}

}  // namespace korvane::startup
