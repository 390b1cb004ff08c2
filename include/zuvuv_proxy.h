/* The proxy layer: direct connections or tunnels through an HTTP proxy
 * (CONNECT with Basic or Digest authentication) or a SOCKS5 proxy (with an
 * optional user name and password), a no-proxy list, and a connect with a
 * time limit.
 *
 * Like the HTTP object, this is one implementation: the client library calls
 * the korvane::proxy functions of support/proxy/proxy_layer.h with its own
 * korvane::CRuntime (allocator, formatter, socket read); the C names below use
 * the system runtime (malloc/free). */
#ifndef KORVANE_ZUVUV_PROXY_H
#define KORVANE_ZUVUV_PROXY_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "zuvuv_http.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zuvuv_noproxy_entry {
  char *suffix;     /* host-name suffix, or NULL for a network entry */
  uint32_t address; /* network order */
  uint32_t mask;    /* network order */
} zuvuv_noproxy_entry;

typedef struct zuvuv_proxy_config {
  int type; /* 0 none, 1 HTTP, 2 SOCKS5 */
  char *host;
  uint16_t port;
  int timeout; /* seconds for the connect and each negotiation step */
  char *user;
  char *password;
  zuvuv_noproxy_entry *noproxy;
  int noproxy_count;
} zuvuv_proxy_config;

typedef struct zuvuv_proxy_auth {
  int scheme; /* 0 none, 1 Basic, 2 Digest */
  char *realm;
  char *nonce;
  char *qop;
  char *opaque;
  char *algorithm;
  char *uri;
} zuvuv_proxy_auth;

typedef int (*zuvuv_socks5_callback)(const unsigned char *reply, int length, char *err, size_t errlen);

int zuvuv_proxy_config_init(zuvuv_proxy_config *config);
int zuvuv_proxy_config_free(zuvuv_proxy_config *config);
int zuvuv_proxy_config_host(zuvuv_proxy_config *config, const char *host, int port, int type);
int zuvuv_proxy_config_user(zuvuv_proxy_config *config, const char *user, const char *password);
int zuvuv_proxy_config_timeout(zuvuv_proxy_config *config, int seconds);
int zuvuv_proxy_config_noproxy(zuvuv_proxy_config *config, const char *list, char *err, size_t errlen);
int zuvuv_proxy_check_noproxy(const zuvuv_proxy_config *config, const char *host);
int zuvuv_proxy_tunnel_check(const zuvuv_proxy_config *config, const char *host, int port);
int zuvuv_proxy_tunnel_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen);
int zuvuv_proxy_connect_nonblock(int socket, const struct sockaddr *addr, socklen_t len, int seconds, char *err,
                                 size_t errlen);
int zuvuv_proxy_setnonblock(int socket, int on);
int zuvuv_proxy_checkread(int socket, int microseconds);
int zuvuv_proxy_ghbn(const char *name, void **address, char *err, size_t errlen);
int zuvuv_proxy_addr_is_ip(const char *text);
char *zuvuv_proxy_trim_field(const char *text);
int zuvuv_proxy_http_parse_authenticate(const zuvuv_http_t *response, zuvuv_proxy_auth *state);
char *zuvuv_proxy_authorization_response_header(const zuvuv_proxy_auth *state, const char *user,
                                                 const char *password, const char *method);
int zuvuv_proxy_http_clear_authenticate(zuvuv_proxy_auth *state);
void zuvuv_proxy_bin2hex(const unsigned char *in, int count, char *out);
int zuvuv_proxy_socks5_readresponse(int socket, int version, int seconds, zuvuv_socks5_callback callback, char *err,
                                    size_t errlen);
int zuvuv_socks5_callback_initial(const unsigned char *reply, int length, char *err, size_t errlen);
int zuvuv_socks5_callback_auth(const unsigned char *reply, int length, char *err, size_t errlen);
int zuvuv_socks5_callback_connect(const unsigned char *reply, int length, char *err, size_t errlen);

#ifdef __cplusplus
}
#endif

#endif
