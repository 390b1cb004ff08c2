/*
 * Resolves a name to one IPv4 address and connects a TCP socket to it, optionally within a time
 * limit. open_tcp chains resolution, socket creation and connect_within, recording in Failure the
 * stage that stopped it. connect_within switches the socket to non-blocking and waits for
 * writability with poll, in slices that let the idle hook run. It then reads the connect's own
 * result from SO_ERROR and restores blocking mode before returning.
 */
#include "support/net/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "support/net/idle.h"
#include "support/net/wait.h"

namespace korvane::net {

namespace {

template <typename... Args>
std::string formatted(const char *fmt, Args... args) {
  char buf[256];
  // snprintf cuts any text longer than 255 characters.
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Counts whole seconds of wall-clock time and is used only for the time-out message; the deadline
// itself runs on the steady clock.
int seconds_since(time_t start) { return static_cast<int>(std::time(nullptr) - start); }

}  // namespace

std::optional<in_addr> resolve_ipv4(const char *name) {
  if (!name) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  // With AF_INET in the hints, the result is a sockaddr_in, and only the first entry is kept.
  const in_addr address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return address;
}

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

std::string connect_within(int fd, const sockaddr *addr, socklen_t len, int seconds) {
  // Zero does not touch the socket's blocking mode at all.
  if (seconds == 0) {
    if (::connect(fd, addr, len) == 0) return "";
    return std::string("Connection Failed: ") + std::strerror(errno);
  }
  const time_t start = std::time(nullptr);
  if (!set_nonblocking(fd, true)) return "Could not set Non-Blocking mode";
  // An immediate success skips the wait and goes straight to restoring blocking mode.
  if (::connect(fd, addr, len) != 0) {
    if (errno != EINPROGRESS) {
      const int code = errno;
      return formatted("Connection Failed: %d : %s", code, std::strerror(code));
    }
    // The time-out text counts whole seconds from the start.
    const Awaiting awaiting("connecting");
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
      // Rounded up, so 0.4 ms left still polls for 1 ms rather than 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int slice = idle_slice(left);
      const int ready = ::poll(&p, 1, slice);
      if (ready < 0 && errno == EINTR) continue;
      // A slice that ran out while more time remained is only a pause for the idle hook. If
      // idle_slice gives 100 with 2500 ms left, the loop runs again; if it gives 80 with 80 ms
      // left, the deadline has been reached.
      if (ready == 0 && left > slice) {
        idle();
        continue;
      }
      if (ready == 0) return formatted("Connection Timed Out (%d secs)", seconds_since(start));
      if (ready < 0) return "Unknown error occurred";
      break;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    // poll only says the attempt finished, and SO_ERROR says whether it succeeded. If getsockopt
    // itself fails, its errno is reported instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
    if (pending != 0) return std::string("Connection Failed: ") + std::strerror(pending);
  }
  if (!set_nonblocking(fd, false)) return "Could not set Non-Blocking mode";
  return "";
}

UniqueFd open_tcp(const char *host, int port, int seconds, bool localhost_fallback, Failure &failure) {
  std::optional<in_addr> address = resolve_ipv4(host);
  // The fallback applies only after resolution failed, so a resolver that knows localhost takes
  // precedence.
  if (!address && localhost_fallback && host && ::strcasecmp(host, "localhost") == 0)
    address = in_addr{htonl(INADDR_LOOPBACK)};
  if (!address) {
    // For a name that did not resolve, the text is the name itself; a null host gives an empty
    // text.
    failure = {Failure::Stage::resolve, host ? host : ""};
    return UniqueFd();
  }
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    failure = {Failure::Stage::socket, std::strerror(errno)};
    return fd;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr = *address;
  std::string why = connect_within(fd.get(), reinterpret_cast<sockaddr *>(&to), sizeof to, seconds);
  if (!why.empty()) {
    failure = {Failure::Stage::connect, std::move(why)};
    // The socket is closed on a failed connect, so the caller gets an invalid descriptor together
    // with the failure.
    fd.reset();
  }
  return fd;
}

}  // namespace korvane::net
