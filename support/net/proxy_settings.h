// The proxy settings of a run as one typed value, read once from where they
// are kept and applied alike to the download client's handle and to a
// client-library connection.
#pragma once

#include <cstdint>
#include <string>

#include "support/http/c_runtime.h"
#include "zuvuv_proxy.h"

struct i_globals_t;

namespace korvane::net {

struct ProxySettings {
  enum class Kind { none, http, socks5 };

  Kind kind = Kind::none;
  std::string host;
  uint16_t port = 0;
  std::string user, password;  // used when both are set
  std::string no_proxy;        // comma-separated hosts and networks reached directly

  // From the stored form: type 1 HTTP, 2 SOCKS5, anything else none.
  static ProxySettings from_fields(int type, const char *host, int port, const char *user, const char *password,
                                   const char *no_proxy);
  // From the globals record's proxy words: there type 0 is none, 2 SOCKS5
  // and any other value HTTP.
  static ProxySettings from_globals(const i_globals_t &globals);

  // Fills an initialised configuration record (a download handle or a
  // connection's own) through `rt`. Kind none leaves it without a proxy.
  // False for a proxy without host or port (the record unchanged) or when
  // out of memory; a no-proxy entry that does not read is skipped, as the
  // list reader does.
  bool apply(zuvuv_proxy_config *config, const CRuntime &rt) const;
};

}  // namespace korvane::net
