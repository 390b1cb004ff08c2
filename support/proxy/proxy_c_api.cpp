// The C names of the proxy layer, over the system runtime.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/net/tcp.h"
#include "support/net/wait.h"
#include "support/proxy/proxy_layer.h"

using korvane::system_runtime;
namespace proxy = korvane::proxy;

extern "C" {

// Every field starts zeroed except timeout, which starts at 10 and which
// zuvuv_proxy_config_timeout replaces.
int zuvuv_proxy_config_init(zuvuv_proxy_config *config) {
  if (!config) return 0;
  std::memset(config, 0, sizeof *config);
  config->timeout = 10;
  return 1;
}

// Each wrapper below passes the system runtime, so the strings the layer allocates or releases go
// through it.
int zuvuv_proxy_config_free(zuvuv_proxy_config *config) { return proxy::config_free(config, system_runtime()); }

int zuvuv_proxy_config_host(zuvuv_proxy_config *config, const char *host, int port, int type) {
  return proxy::config_host(config, host, port, type, system_runtime());
}

int zuvuv_proxy_config_user(zuvuv_proxy_config *config, const char *user, const char *password) {
  return proxy::config_user(config, user, password, system_runtime());
}

int zuvuv_proxy_config_timeout(zuvuv_proxy_config *config, int seconds) {
  if (!config) return 0;
  // Any value, zero or negative included, is stored as given.
  config->timeout = seconds;
  return 1;
}

int zuvuv_proxy_config_noproxy(zuvuv_proxy_config *config, const char *list, char *err, size_t errlen) {
  return proxy::config_noproxy(config, list, err, errlen, system_runtime());
}

int zuvuv_proxy_check_noproxy(const zuvuv_proxy_config *config, const char *host) {
  return proxy::check_noproxy(config, host);
}

int zuvuv_proxy_tunnel_check(const zuvuv_proxy_config *config, const char *host, int port) {
  return proxy::tunnel_check(config, host, port);
}

int zuvuv_proxy_tunnel_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err,
                               size_t errlen) {
  return proxy::tunnel_connect(config, host, port, err, errlen, system_runtime());
}

int zuvuv_proxy_connect_nonblock(int socket, const struct sockaddr *addr, socklen_t len, int seconds, char *err,
                                 size_t errlen) {
  return proxy::connect_nonblock(socket, addr, len, seconds, err, errlen, system_runtime());
}

// Any nonzero on means set; the bool result becomes 1 or 0.
int zuvuv_proxy_setnonblock(int socket, int on) { return korvane::net::set_nonblocking(socket, on != 0) ? 1 : 0; }

int zuvuv_proxy_checkread(int socket, int microseconds) {
  // Microseconds become whole milliseconds by truncation: 1500 gives 1 ms, and anything under 1000
  // gives a check without waiting. wait_for also turns a negative value into an immediate check.
  return korvane::net::wait_for(socket, POLLIN, microseconds / 1000) ? 1 : 0;
}

int zuvuv_proxy_ghbn(const char *name, void **address, char *err, size_t errlen) {
  return proxy::ghbn(name, address, err, errlen, system_runtime());
}

int zuvuv_proxy_addr_is_ip(const char *text) { return proxy::addr_is_ip(text) ? 1 : 0; }

char *zuvuv_proxy_trim_field(const char *text) { return proxy::trim_field(text, system_runtime()); }

// The state is zeroed even when no header can be answered, so zuvuv_proxy_http_clear_authenticate
// can follow any call with a non-null state.
int zuvuv_proxy_http_parse_authenticate(const zuvuv_http_t *response, zuvuv_proxy_auth *state) {
  return proxy::parse_authenticate(response, state, system_runtime());
}

char *zuvuv_proxy_authorization_response_header(const zuvuv_proxy_auth *state, const char *user,
                                                 const char *password, const char *method) {
  return proxy::authorization_header(state, user, password, method, system_runtime());
}

int zuvuv_proxy_http_clear_authenticate(zuvuv_proxy_auth *state) {
  return proxy::clear_authenticate(state, system_runtime());
}

// Writes two lowercase hex digits per byte plus a terminator, so out needs 2*count+1 bytes. For
// example, 4 bytes need the 9-byte buffer that client_nonce uses.
void zuvuv_proxy_bin2hex(const unsigned char *in, int count, char *out) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    *out++ = kDigits[in[i] >> 4];
    *out++ = kDigits[in[i] & 15];
  }
  *out = '\0';
}

int zuvuv_proxy_socks5_readresponse(int socket, int version, int seconds, zuvuv_socks5_callback callback, char *err,
                                    size_t errlen) {
  const int answer = proxy::socks5_readresponse(socket, version, seconds, callback, err, errlen, system_runtime());
  // Zero and negative answers both count as failure; after a positive answer the caller still owns
  // the socket.
  if (answer <= 0) ::close(socket);  // this name's contract: the reply's failure closes the socket
  return answer;
}

}  // extern "C"
