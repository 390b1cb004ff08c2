// The connection's proxy, kept in its own proxy configuration record.
#include <strings.h>

#include <initializer_list>

#include "client/conn/client_runtime.h"
#include "client/conn/proxy_apply.h"
#include "korvane_client.h"
#include "support/proxy/proxy_layer.h"

namespace {

namespace proxy = korvane::proxy;
using korvane::client::client_runtime;

// 1 HTTP, 2 SOCKS5, 0 for a name we do not know.
int proxy_type(const char *name) {
  // Names compare without regard to case, so "http" and "Socks5" both match; NULL or any other
  // name gives 0.
  if (!name) return 0;
  for (const char *http : {"WEB", "HTTP"})
    if (!strcasecmp(name, http)) return 1;
  for (const char *socks : {"SOCKS", "SOCKS5", "SOCKSv5"})
    if (!strcasecmp(name, socks)) return 2;
  return 0;
}

}  // namespace

namespace korvane::client {

// settings.apply writes into this connection's own record with the same runtime the K_SetProxy
// functions use.
bool apply_proxy(K_CONN *conn, const net::ProxySettings &settings) {
  _K_CONN *c = conn ? *conn : nullptr;
  return c && settings.apply(&c->proxy, client_runtime());
}

}  // namespace korvane::client

extern "C" {

int K_SetProxyHost(K_CONN *conn, const char *host, int port, const char *type) {
  _K_CONN *c = conn ? *conn : nullptr;
  int kind = proxy_type(type);
  // An unknown type is refused before the proxy record is touched, so an earlier proxy setting
  // stays in force.
  if (!c || !host || !kind) return 0;
  return proxy::config_host(&c->proxy, host, port, kind, client_runtime());
}

int K_SetProxyUser(K_CONN *conn, const char *user, const char *password) {
  _K_CONN *c = conn ? *conn : nullptr;
  return c ? proxy::config_user(&c->proxy, user, password, client_runtime()) : 0;
}

int K_SetProxyTimeout(K_CONN *conn, int seconds) {
  // Answers 1 even when there is no connection.
  if (_K_CONN *c = conn ? *conn : nullptr) zuvuv_proxy_config_timeout(&c->proxy, seconds);
  return 1;
}

int K_SetProxyLocalNets(K_CONN *conn, const char *list, char *err, size_t errlen) {
  _K_CONN *c = conn ? *conn : nullptr;
  if (!c) return 0;
  char scratch[255];
  // Without a caller buffer the error goes into a local scratch buffer. config_noproxy then always
  // has somewhere to write, and the text is lost on return.
  if (!err) {
    err = scratch;
    errlen = sizeof scratch;
  }
  return proxy::config_noproxy(&c->proxy, list, err, errlen, client_runtime());
}

}  // extern "C"
