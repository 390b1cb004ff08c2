// Direct or through a proxy: the connection both clients open before they
// speak HTTP, TLS or the payment-server protocol on it.
#pragma once

#include "platform/unique_fd.h"
#include "support/http/c_runtime.h"
#include "support/net/tcp.h"
#include "zuvuv_proxy.h"

namespace korvane::net {

// Through the proxy when the configuration says so for this destination
// (zuvuv_proxy_tunnel_check), else direct within `seconds` ("localhost"
// falling back to 127.0.0.1). A failed tunnel has stage tunnel and the proxy
// layer's text.
UniqueFd open_route(const zuvuv_proxy_config *config, const char *host, int port, int seconds, const CRuntime &rt,
                    Failure &failure);

// Always through the configured proxy (CONNECT or SOCKS5), whatever the
// no-proxy list and the port say.
UniqueFd open_tunnel(const zuvuv_proxy_config *config, const char *host, int port, const CRuntime &rt,
                     Failure &failure);

}  // namespace korvane::net
