// How a download reaches its server: the connection for one URL, through the
// handle's proxy as the scheme asks.
#pragma once

#include <cstddef>

#include "platform/unique_fd.h"
#include "zuvuv.h"

namespace korvane::download {

// zuvuv_ip_connect: through the proxy when the configuration says so for
// host:port, else direct within the connect limit; invalid with err set.
UniqueFd open_connection(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen);

// The socket one download speaks on. Without a proxy, or with SOCKS5:
// open_connection. With an HTTP proxy, plain HTTP goes to the proxy itself
// (which is sent the absolute URL) and HTTPS through a CONNECT tunnel to the
// origin, whatever the no-proxy list says.
UniqueFd connect_for_url(zuvuv_proxy_t handle, bool https, const char *host, int port, char *err, size_t errlen);

}  // namespace korvane::download
