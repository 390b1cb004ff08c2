// TEST DOUBLE, linked only while support/proxy/ does not exist yet: direct
// connections only, so that the client tests link before the proxy layer
// lands. It goes away by itself (see CMakeLists.txt) once the real one is in.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zuvuv_proxy.h"

extern "C" {

int zuvuv_proxy_config_init(zuvuv_proxy_config *c) {
  if (!c) return 0;
  std::memset(c, 0, sizeof *c);
  c->timeout = 10;
  return 1;
}
int zuvuv_proxy_config_free(zuvuv_proxy_config *c) {
  if (!c) return 0;
  std::free(c->host);
  std::free(c->user);
  std::free(c->password);
  return zuvuv_proxy_config_init(c);
}
int zuvuv_proxy_config_host(zuvuv_proxy_config *c, const char *host, int port, int type) {
  if (!c) return 0;
  std::free(c->host);
  c->host = strdup(host);
  c->port = static_cast<uint16_t>(port);
  c->type = type;
  return 1;
}
int zuvuv_proxy_config_user(zuvuv_proxy_config *, const char *, const char *) { return 0; }
int zuvuv_proxy_config_timeout(zuvuv_proxy_config *c, int s) {
  if (c) c->timeout = s;
  return c ? 1 : 0;
}
int zuvuv_proxy_config_noproxy(zuvuv_proxy_config *, const char *, char *, size_t) { return 0; }
int zuvuv_proxy_tunnel_check(const zuvuv_proxy_config *c, const char *, int) { return c && c->type ? 1 : 0; }
int zuvuv_proxy_tunnel_connect(const zuvuv_proxy_config *, const char *, int, char *err, size_t errlen) {
  std::snprintf(err, errlen, "Not configured");
  return -1;
}
int zuvuv_proxy_ghbn(const char *name, void **address, char *, size_t) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return -1;
  auto *a = static_cast<char *>(std::malloc(5));
  std::memcpy(a, &reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr, 4);
  a[4] = 0;
  freeaddrinfo(res);
  *address = a;
  return 4;
}
int zuvuv_proxy_connect_nonblock(int s, const sockaddr *addr, socklen_t len, int, char *err, size_t errlen) {
  if (connect(s, addr, len) == 0) return 1;
  std::snprintf(err, errlen, "Connection Failed: %s", std::strerror(errno));
  return 0;
}

}  // extern "C"
