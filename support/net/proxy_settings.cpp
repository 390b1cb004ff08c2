/*
 * Builds one proxy description from loose C fields or from the globals record, then writes it into
 * a proxy configuration record. from_globals first maps the globals' own type word onto the stored
 * numbering, then passes every field to from_fields, which turns null texts into empty strings.
 * apply checks host and port before handing the kind, the credentials and the no-proxy list to the
 * proxy layer, in that order.
 */
#include "support/net/proxy_settings.h"

#include "i_globals.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::net {

ProxySettings ProxySettings::from_fields(int type, const char *host, int port, const char *user,
                                         const char *password, const char *no_proxy) {
  ProxySettings s;
  // Any type that matches neither constant gives Kind::none.
  s.kind = type == I_PROXY_HTTP ? Kind::http : type == I_PROXY_SOCKS5 ? Kind::socks5 : Kind::none;
  s.host = host ? host : "";
  // The port is narrowed to 16 bits with modular wrap, so 65536 becomes 0, which apply then
  // refuses.
  s.port = static_cast<uint16_t>(port);
  s.user = user ? user : "";
  s.password = password ? password : "";
  s.no_proxy = no_proxy ? no_proxy : "";
  return s;
}

ProxySettings ProxySettings::from_globals(const i_globals_t &g) {
  // The globals' word: 0 no proxy, 2 SOCKS5, any other value an HTTP proxy.
  const int type = g.proxy_type == I_PROXY_NONE     ? I_PROXY_NONE
                   : g.proxy_type == I_PROXY_SOCKS5 ? I_PROXY_SOCKS5
                                                    : I_PROXY_HTTP;
  return from_fields(type, g.proxy_host, g.proxy_port, g.proxy_username, g.proxy_password, g.proxy_localnets);
}

bool ProxySettings::apply(zuvuv_proxy_config *config, const CRuntime &rt) const {
  if (!config) return false;
  // No proxy is not an error: the record is left as it was.
  if (kind == Kind::none) return true;
  if (host.empty() || port == 0) return false;
  // The proxy layer numbers the types 1 for HTTP and 2 for SOCKS5.
  if (!proxy::config_host(config, host.c_str(), port, kind == Kind::http ? 1 : 2, rt)) return false;
  // Credentials go in only when both are non-empty, so a user without a password is left out.
  if (!user.empty() && !password.empty() && !proxy::config_user(config, user.c_str(), password.c_str(), rt))
    return false;
  if (!no_proxy.empty()) {
    char scratch[255];
    // The result is not checked, and scratch only takes the reader's error text, which is then
    // dropped.
    proxy::config_noproxy(config, no_proxy.c_str(), scratch, sizeof scratch, rt);
  }
  return true;
}

}  // namespace korvane::net
