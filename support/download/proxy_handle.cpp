// The download client's proxy handle and its direct-or-tunnelled connect.
#include <cstdio>
#include <cstdlib>

#include "support/download/connection.h"
#include "support/download/download.h"
#include "zuvuv.h"

namespace korvane::download {

// Builds the zuvuv proxy handle for the settings and reports through `ok`. A null return with `ok`
// true means the settings ask for no proxy. A null return with `ok` false means the handle could
// not be allocated or the settings could not be applied.
zuvuv_proxy_t make_proxy(const net::ProxySettings &settings, bool &ok) {
  ok = true;
  if (settings.kind == net::ProxySettings::Kind::none) return nullptr;
  zuvuv_proxy_t handle = zuvuv_proxy_new();
  // `ok` is false both when allocation returned null and when apply rejects the handle;
  // zuvuv_proxy_free accepts null, so one cleanup path serves both cases.
  ok = handle && settings.apply(handle, system_runtime());
  if (!ok) {
    zuvuv_proxy_free(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace korvane::download

extern "C" {

zuvuv_proxy_t zuvuv_proxy_new(void) {
  auto *config = static_cast<zuvuv_proxy_config *>(std::malloc(sizeof(zuvuv_proxy_config)));
  if (config) zuvuv_proxy_config_init(config);
  return config;
}

int zuvuv_proxy_free(zuvuv_proxy_t handle) {
  if (handle) {
    zuvuv_proxy_config_free(handle);
    std::free(handle);
  }
  return 0;
}

int zuvuv_proxy_host(zuvuv_proxy_t handle, const char *host, int port, int type) {
  // Only types 1 and 2 are accepted; a null argument or a zero port returns 0 and leaves the
  // config untouched.
  if (!handle || !host || port == 0 || (type != 1 && type != 2)) return 0;
  return zuvuv_proxy_config_host(handle, host, port, type);
}

int zuvuv_proxy_user(zuvuv_proxy_t handle, const char *user, const char *password) {
  if (!handle || !user || !password) return 0;
  return zuvuv_proxy_config_user(handle, user, password);
}

int zuvuv_proxy_timeout(zuvuv_proxy_t handle, int seconds) {
  return handle ? zuvuv_proxy_config_timeout(handle, seconds) : 0;
}

int zuvuv_proxy_noproxy(zuvuv_proxy_t handle, const char *list, char *err, size_t errlen) {
  if (!handle || !list) return 0;
  char scratch[255];
  // Without a caller buffer, error text goes into the local scratch buffer and is dropped.
  if (!err) {
    err = scratch;
    errlen = sizeof scratch;
  }
  return zuvuv_proxy_config_noproxy(handle, list, err, errlen);
}

int zuvuv_ip_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen) {
  return korvane::download::open_connection(config, host, port, err, errlen).release();
}

}  // extern "C"
