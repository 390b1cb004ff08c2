/*
 * Opens the socket both clients talk over. tunnel_check decides, per destination, between the
 * configured proxy and a direct TCP connect. open_tunnel wraps the proxy layer's descriptor and
 * error text into a Failure.
 */
#include "support/net/route.h"

#include "support/proxy/proxy_layer.h"

namespace korvane::net {

UniqueFd open_tunnel(const zuvuv_proxy_config *config, const char *host, int port, const CRuntime &rt,
                     Failure &failure) {
  char err[256] = "";
  UniqueFd fd(proxy::tunnel_connect(config, host, port, err, sizeof err, rt));
  if (!fd) failure = {Failure::Stage::tunnel, err};
  return fd;
}

UniqueFd open_route(const zuvuv_proxy_config *config, const char *host, int port, int seconds, const CRuntime &rt,
                    Failure &failure) {
  if (proxy::tunnel_check(config, host, port)) return open_tunnel(config, host, port, rt, failure);
  return open_tcp(host, port, seconds, true, failure);
}

}  // namespace korvane::net
