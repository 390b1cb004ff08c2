// Resolving, connecting with a time limit, and the HTTP CONNECT tunnel.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "support/http/http_message.h"
#include "platform/unique_fd.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::proxy {

namespace {

int seconds_since(time_t start) { return static_cast<int>(std::time(nullptr) - start); }

struct MessageOwner {
  const CRuntime *rt;
  void operator()(zuvuv_http_t *m) const { http::destroy(m, *rt); }
};
using Message = std::unique_ptr<zuvuv_http_t, MessageOwner>;

// A socket connected to the proxy itself; invalid with err set on failure.
UniqueFd connect_to_proxy(const zuvuv_proxy_config *config, char *err, size_t errlen, const CRuntime &rt) {
  void *address = nullptr;
  if (ghbn(config->host, &address, err, errlen, rt) < 0) {
    rt.format(err, errlen, "DNS Lookup Failed: %s", "");
    return UniqueFd();
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(config->port);
  std::memcpy(&addr.sin_addr, address, 4);
  rt.release(address);
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    rt.format(err, errlen, "socket() failed: %s", std::strerror(errno));
    return fd;
  }
  if (!connect_nonblock(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr, config->timeout, err, errlen, rt))
    fd.reset();
  return fd;
}

bool write_all(int fd, const char *data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

// The proxy's answer to CONNECT, read one byte at a time so that nothing the
// destination sends afterwards is taken from the socket.
Message read_connect_answer(int fd, int timeout, char *err, size_t errlen, const CRuntime &rt) {
  constexpr size_t kMaxAnswer = 64 * 1024;
  const time_t start = std::time(nullptr);
  std::string answer;
  for (;;) {
    if (zuvuv_proxy_checkread(fd, 20000)) {
      char byte;
      if (rt.read_fn(fd, &byte, 1) != 1) {
        rt.format(err, errlen, "Lost connection to proxy");
        return Message(nullptr, {&rt});
      }
      answer += byte;
      char scratch[128];
      Message msg(http::parse(answer.data(), static_cast<int>(answer.size()), 0, scratch, sizeof scratch, rt), {&rt});
      if (msg) return msg;
    }
    if (seconds_since(start) > timeout || answer.size() > kMaxAnswer) {
      rt.format(err, errlen, "Timeout Proxy Negotiation (%d secs)", seconds_since(start));
      return Message(nullptr, {&rt});
    }
  }
}

bool says_close(const zuvuv_http_t *answer) {
  const char *value = http::find_header(answer, "Connection");
  if (!value) value = http::find_header(answer, "Proxy-Connection");
  return value && http::iequals(value, "Close");
}

// CONNECT through an HTTP proxy, answering one 407; the tunnel, or invalid.
UniqueFd http_connect(UniqueFd fd, const zuvuv_proxy_config *config, const char *host, int port, char *err,
                     size_t errlen, const CRuntime &rt) {
  zuvuv_proxy_auth state{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!fd && !(fd = connect_to_proxy(config, err, errlen, rt))) break;
    Message request(http::create(rt), {&rt});
    if (request) request->version = 1;
    bool built = request && http::set_hosttype(request.get(), 2, nullptr, host, port, rt);
    if (built && state.scheme != 0) {
      if (!state.uri) state.uri = rt.dup(std::string(host) + ":" + std::to_string(port));
      char *credentials = authorization_header(&state, config->user, config->password, "CONNECT", rt);
      built = credentials && http::set_header(request.get(), "Proxy-Authorization", credentials, 1, rt);
      rt.release(credentials);
    }
    clear_authenticate(&state, rt);
    char *bytes = built ? http::gen_request(request.get(), rt) : nullptr;
    if (!bytes) {
      rt.format(err, errlen, "Failed to set CONNECT method");
      break;
    }
    const bool sent = write_all(fd.get(), bytes, static_cast<size_t>(request->head_length));
    rt.release(bytes);
    if (!sent) {
      rt.format(err, errlen, "Failed to write data to proxy");
      break;
    }
    Message answer = read_connect_answer(fd.get(), config->timeout, err, errlen, rt);
    if (!answer) break;
    if (answer->code == 200) return fd;
    if (answer->code != 407) {
      rt.format(err, errlen, "Proxy authentication failed %d: %s", answer->code,
                answer->reason ? answer->reason : "");
      break;
    }
    if (attempt == 1) {
      rt.format(err, errlen, "Proxy authentication failed (max tries)");
      break;
    }
    if (says_close(answer.get())) fd.reset();
    if (!parse_authenticate(answer.get(), &state, rt)) {
      rt.format(err, errlen, "No acceptible proxy authentication method specified");
      break;
    }
  }
  clear_authenticate(&state, rt);
  return UniqueFd();
}

}  // namespace

int ghbn(const char *name, void **address, char *err, size_t errlen, const CRuntime &rt) {
  if (rt.resolver_clears_err && err && errlen) err[0] = '\0';
  if (!name || !address) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return -1;
  const auto *in = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  char *copy = rt.dup(std::string_view(reinterpret_cast<const char *>(&in->sin_addr), 4));
  ::freeaddrinfo(found);
  if (!copy) return -1;
  *address = copy;
  return 4;
}

int connect_nonblock(int fd, const sockaddr *addr, socklen_t len, int seconds, char *err, size_t errlen,
                     const CRuntime &rt) {
  if (seconds == 0) {
    if (::connect(fd, addr, len) == 0) return 1;
    rt.format(err, errlen, "Connection Failed: %s", std::strerror(errno));
    return 0;
  }
  const time_t start = std::time(nullptr);
  if (!zuvuv_proxy_setnonblock(fd, 1)) {
    rt.format(err, errlen, "Could not set Non-Blocking mode");
    return 0;
  }
  if (::connect(fd, addr, len) == 0) return zuvuv_proxy_setnonblock(fd, 0);
  if (errno != EINPROGRESS) {
    const int code = errno;
    rt.format(err, errlen, "Connection Failed: %d : %s", code, std::strerror(code));
    return 0;
  }
  for (;;) {
    const int left = seconds - seconds_since(start);
    pollfd p{fd, POLLOUT, 0};
    const int ready = left > 0 ? ::poll(&p, 1, left * 1000) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      rt.format(err, errlen, "Connection Timed Out (%d secs)", seconds_since(start));
      return 0;
    }
    if (ready < 0) {
      rt.format(err, errlen, "Unknown error occurred");
      return 0;
    }
    break;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
  if (pending != 0) {
    rt.format(err, errlen, "Connection Failed: %s", std::strerror(pending));
    return 0;
  }
  return zuvuv_proxy_setnonblock(fd, 0);
}

int tunnel_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
                   const CRuntime &rt) {
  if (!config || config->type == 0) {
    rt.format(err, errlen, "Not configured");
    return -1;
  }
  if (config->type != 1 && config->type != 2) {
    rt.format(err, errlen, "Invalid proxy type");
    return -1;
  }
  if (!host) {
    rt.format(err, errlen, "DNS Lookup Failed: %s", "");
    return -1;
  }
  UniqueFd fd = connect_to_proxy(config, err, errlen, rt);
  if (!fd) return -1;
  if (config->type == 1) {
    fd = http_connect(std::move(fd), config, host, port, err, errlen, rt);
    return fd ? fd.release() : -1;
  }
  return socks5_negotiate(fd.get(), config, host, port, err, errlen, rt) ? fd.release() : -1;
}

}  // namespace korvane::proxy
