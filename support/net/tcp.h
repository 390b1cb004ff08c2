// Name resolution and TCP connects with a time limit: the one connect that
// the proxy layer, the download client and the client library share.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace korvane::net {

// The first IPv4 address of `name` (a host name or dotted address).
std::optional<in_addr> resolve_ipv4(const char *name);

// Connects `fd` to `addr` within `seconds` (0: an ordinary blocking connect)
// and leaves it in blocking mode. Empty on success, else the failure's text:
// "Connection Failed: %s", "Connection Failed: %d : %s", "Could not set
// Non-Blocking mode", "Connection Timed Out (%d secs)", "Unknown error occurred".
std::string connect_within(int fd, const sockaddr *addr, socklen_t len, int seconds);

// Where opening a connection failed, with the system's or the connect's text
// (for a name that did not resolve, the name); each caller words its own
// message around it.
struct Failure {
  enum class Stage { none, resolve, socket, connect, tunnel };
  Stage stage = Stage::none;
  std::string text;
};

// A socket connected to host:port within `seconds`. With
// `localhost_fallback`, a "localhost" (any case) that does not resolve is
// 127.0.0.1. Invalid with `failure` set otherwise.
UniqueFd open_tcp(const char *host, int port, int seconds, bool localhost_fallback, Failure &failure);

// Sets or clears O_NONBLOCK; false when a flag call fails.
bool set_nonblocking(int fd, bool on);

}  // namespace korvane::net
