/*
 * Opens the socket for one download, either direct or through a proxy, and turns a failed open
 * into a message in the caller's error buffer. open_connection routes through net::open_route
 * within the connect time limit. connect_for_url handles a type-1 proxy itself: a CONNECT tunnel
 * for HTTPS, or a plain TCP connection to the proxy host for HTTP. Every other case goes to
 * open_connection. Both functions pass their result through reported.
 */
#include "support/download/connection.h"

#include "platform/time_limits.h"
#include "support/net/route.h"

namespace korvane::download {

namespace {

UniqueFd reported(UniqueFd fd, const net::Failure &failure, char *err, size_t errlen) {
  // A valid descriptor passes through untouched. An invalid one comes back after err is filled
  // according to the failure stage.
  if (fd) return fd;
  const CRuntime &rt = system_runtime();
  switch (failure.stage) {
    case net::Failure::Stage::resolve:
      rt.format(err, errlen, "DNS Lookup Failed: %s", failure.text.c_str());
      break;
    case net::Failure::Stage::socket:
      rt.format(err, errlen, "socket() failed, could not get fd: %s", failure.text.c_str());
      break;
    default:
      rt.format(err, errlen, "%s", failure.text.c_str());
  }
  return fd;
}

}  // namespace

UniqueFd open_connection(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen) {
  net::Failure failure;
  UniqueFd fd = net::open_route(config, host, port, time_limits().connect_seconds, system_runtime(), failure);
  return reported(std::move(fd), failure, err, errlen);
}

UniqueFd connect_for_url(zuvuv_proxy_t handle, bool https, const char *host, int port, char *err, size_t errlen) {
  if (!handle || handle->type != 1) return open_connection(handle, host, port, err, errlen);
  net::Failure failure;
  UniqueFd fd = https ? net::open_tunnel(handle, host, port, system_runtime(), failure)
                      : net::open_tcp(handle->host, handle->port, time_limits().connect_seconds, true, failure);
  return reported(std::move(fd), failure, err, errlen);
}

}  // namespace korvane::download
