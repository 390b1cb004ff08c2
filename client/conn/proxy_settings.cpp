// The connection's proxy, kept in its own proxy configuration record.
#include <strings.h>

#include <initializer_list>

#include "korvane_client.h"

namespace {

// 1 HTTP, 2 SOCKS5, 0 for a name we do not know.
int proxy_type(const char *name) {
  if (!name) return 0;
  for (const char *http : {"WEB", "HTTP"})
    if (!strcasecmp(name, http)) return 1;
  for (const char *socks : {"SOCKS", "SOCKS5", "SOCKSv5"})
    if (!strcasecmp(name, socks)) return 2;
  return 0;
}

}  // namespace

extern "C" {

int K_SetProxyHost(K_CONN *conn, const char *host, int port, const char *type) {
  _K_CONN *c = conn ? *conn : nullptr;
  int kind = proxy_type(type);
  if (!c || !host || !kind) return 0;
  return zuvuv_proxy_config_host(&c->proxy, host, port, kind);
}

int K_SetProxyUser(K_CONN *conn, const char *user, const char *password) {
  _K_CONN *c = conn ? *conn : nullptr;
  return c ? zuvuv_proxy_config_user(&c->proxy, user, password) : 0;
}

int K_SetProxyTimeout(K_CONN *conn, int seconds) {
  if (_K_CONN *c = conn ? *conn : nullptr) zuvuv_proxy_config_timeout(&c->proxy, seconds);
  return 1;
}

int K_SetProxyLocalNets(K_CONN *conn, const char *list, char *err, size_t errlen) {
  _K_CONN *c = conn ? *conn : nullptr;
  if (!c) return 0;
  char scratch[255];
  if (!err) {
    err = scratch;
    errlen = sizeof scratch;
  }
  return zuvuv_proxy_config_noproxy(&c->proxy, list, err, errlen);
}

}  // extern "C"
