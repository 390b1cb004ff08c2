// Resolving, connecting with a time limit, and the HTTP CONNECT tunnel.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "support/http/http_message.h"
#include "support/net/idle.h"
#include "support/net/tcp.h"
#include "support/net/wait.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::proxy {

namespace {

// Counts elapsed whole seconds by the wall clock.
int seconds_since(time_t start) { return static_cast<int>(std::time(nullptr) - start); }

// Deleter that destroys a message with the runtime that made it; that runtime must outlive the
// Message.
struct MessageOwner {
  const CRuntime *rt;
  void operator()(zuvuv_http_t *m) const { http::destroy(m, *rt); }
};
using Message = std::unique_ptr<zuvuv_http_t, MessageOwner>;

// A socket connected to the proxy itself; invalid with err set on failure.
UniqueFd connect_to_proxy(const zuvuv_proxy_config *config, char *err, size_t errlen, const CRuntime &rt) {
  net::Failure failure;
  // failure.stage tells which step failed. Any other stage leaves err untouched and returns the
  // descriptor as open_tcp gave it.
  UniqueFd fd = net::open_tcp(config->host, config->port, config->timeout, false, failure);
  if (failure.stage == net::Failure::Stage::resolve)
    rt.format(err, errlen, "DNS Lookup Failed: %s", failure.text.c_str());
  if (failure.stage == net::Failure::Stage::socket) rt.format(err, errlen, "socket() failed: %s", failure.text.c_str());
  if (failure.stage == net::Failure::Stage::connect) rt.format(err, errlen, "%s", failure.text.c_str());
  return fd;
}

// The proxy's answer to CONNECT, read one byte at a time so that nothing the
// destination sends afterwards is taken from the socket.
Message read_connect_answer(int fd, int timeout, char *err, size_t errlen, const CRuntime &rt) {
  // Caps the answer at 64 KiB, so a proxy that never finishes its head cannot grow the buffer
  // without end.
  constexpr size_t kMaxAnswer = 64 * 1024;
  const time_t start = std::time(nullptr);
  std::string answer;
  for (;;) {
    // Each wakeup reads one byte and re-parses the whole buffer. http::parse yields a message only
    // once the head is complete.
    if (net::wait_for(fd, POLLIN, 20)) {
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
    // This check runs every round, with data or without, so a slow trickle also stops at the
    // limit. An oversized answer is reported with the timeout text.
    if (seconds_since(start) > timeout || answer.size() > kMaxAnswer) {
      rt.format(err, errlen, "Timeout Proxy Negotiation (%d secs)", seconds_since(start));
      return Message(nullptr, {&rt});
    }
  }
}

bool says_close(const zuvuv_http_t *answer) {
  // Connection is consulted first; Proxy-Connection only when Connection is absent.
  const char *value = http::find_header(answer, "Connection");
  if (!value) value = http::find_header(answer, "Proxy-Connection");
  return value && http::iequals(value, "Close");
}

// CONNECT through an HTTP proxy, answering one 407; the tunnel, or invalid.
UniqueFd http_connect(UniqueFd fd, const zuvuv_proxy_config *config, const char *host, int port, char *err,
                     size_t errlen, const CRuntime &rt) {
  // The state starts empty, so the first CONNECT carries no credentials.
  zuvuv_proxy_auth state{};
  // At most two requests are sent: a plain one, then one that answers the 407 challenge.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // fd is empty only on the second round, and only after the proxy asked to close. In that case
    // a new connection to the proxy is opened.
    if (!fd && !(fd = connect_to_proxy(config, err, errlen, rt))) break;
    Message request(http::create(rt), {&rt});
    if (request) request->version = 1;
    bool built = request && http::set_hosttype(request.get(), 2, nullptr, host, port, rt);
    if (built && state.scheme != 0) {
      // The uri is set once from host and port; host h with port 443 gives "h:443".
      if (!state.uri) state.uri = rt.dup(std::string(host) + ":" + std::to_string(port));
      char *credentials = authorization_header(&state, config->user, config->password, "CONNECT", rt);
      built = credentials && http::set_header(request.get(), "Proxy-Authorization", credentials, 1, rt);
      rt.release(credentials);
    }
    // The challenge is cleared after every build, so parse_authenticate fills it afresh from the
    // next 407.
    clear_authenticate(&state, rt);
    char *bytes = built ? http::gen_request(request.get(), rt) : nullptr;
    if (!bytes) {
      rt.format(err, errlen, "Failed to set CONNECT method");
      break;
    }
    // Only head_length bytes are sent, since a CONNECT request has no body.
    const bool sent = send_all(fd.get(), bytes, static_cast<size_t>(request->head_length));
    rt.release(bytes);
    if (!sent) {
      rt.format(err, errlen, "Failed to write data to proxy");
      break;
    }
    Message answer = read_connect_answer(fd.get(), config->timeout, err, errlen, rt);
    if (!answer) break;
    // The socket itself is returned as the tunnel. Nothing beyond the proxy's answer has been read
    // from it.
    if (answer->code == 200) return fd;
    if (answer->code != 407) {
      rt.format(err, errlen, "Proxy authentication failed %d: %s", answer->code,
                answer->reason ? answer->reason : "");
      break;
    }
    // A 407 on the second round means the credentials just sent were refused.
    if (attempt == 1) {
      rt.format(err, errlen, "Proxy authentication failed (max tries)");
      break;
    }
    // Dropping the socket makes the next round reconnect before sending.
    if (says_close(answer.get())) fd.reset();
    if (!parse_authenticate(answer.get(), &state, rt)) {
      rt.format(err, errlen, "No acceptible proxy authentication method specified");
      break;
    }
  }
  // Reached only on failure, with err already written.
  clear_authenticate(&state, rt);
  return UniqueFd();
}

}  // namespace

// Returns the address size with a copy of the in_addr bytes in *address, or -1 when there is no
// output pointer, no address or no copy.
int ghbn(const char *name, void **address, char *err, size_t errlen, const CRuntime &rt) {
  // err is cleared only when the runtime asks for it.
  if (rt.resolver_clears_err && err && errlen) err[0] = '\0';
  if (!address) return -1;
  const std::optional<in_addr> found = net::resolve_ipv4(name);
  if (!found) return -1;
  char *copy = rt.dup(std::string_view(reinterpret_cast<const char *>(&*found), sizeof *found));
  if (!copy) return -1;
  *address = copy;
  return static_cast<int>(sizeof *found);
}

int connect_nonblock(int fd, const sockaddr *addr, socklen_t len, int seconds, char *err, size_t errlen,
                     const CRuntime &rt) {
  // An empty reason means the connect finished within the limit.
  const std::string why = net::connect_within(fd, addr, len, seconds);
  if (why.empty()) return 1;
  rt.format(err, errlen, "%s", why.c_str());
  return 0;
}

// Returns the connected socket, now owned by the caller, or -1 with err set.
int tunnel_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
                   const CRuntime &rt) {
  if (!config || config->type == 0) {
    rt.format(err, errlen, "Not configured");
    return -1;
  }
  // Type 1 goes through HTTP CONNECT and type 2 through SOCKS5; any other type is refused.
  if (config->type != 1 && config->type != 2) {
    rt.format(err, errlen, "Invalid proxy type");
    return -1;
  }
  if (!host) {
    rt.format(err, errlen, "DNS Lookup Failed: %s", "");
    return -1;
  }
  // The proxy's own answers; the connect to it names itself.
  const net::Awaiting awaiting("proxy");
  UniqueFd fd = connect_to_proxy(config, err, errlen, rt);
  if (!fd) return -1;
  if (config->type == 1) {
    fd = http_connect(std::move(fd), config, host, port, err, errlen, rt);
    // release hands the descriptor to the caller so that UniqueFd does not close it.
    return fd ? fd.release() : -1;
  }
  // If SOCKS5 negotiation fails, fd closes the socket when it leaves scope.
  return socks5_negotiate(fd.get(), config, host, port, err, errlen, rt) ? fd.release() : -1;
}

}  // namespace korvane::proxy
