// The proxy layer over a chosen runtime (see support/http/c_runtime.h). The C
// names of zuvuv_proxy.h call these with the system runtime; the client
// library calls them with its own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "support/http/c_runtime.h"
#include "zuvuv_proxy.h"

namespace korvane::proxy {

int config_free(zuvuv_proxy_config *config, const CRuntime &rt);
int config_host(zuvuv_proxy_config *config, const char *host, int port, int type, const CRuntime &rt);
int config_user(zuvuv_proxy_config *config, const char *user, const char *password, const CRuntime &rt);
int config_noproxy(zuvuv_proxy_config *config, const char *list, char *err, size_t errlen, const CRuntime &rt);
int check_noproxy(const zuvuv_proxy_config *config, const char *host);
int tunnel_check(const zuvuv_proxy_config *config, const char *host, int port);
bool addr_is_ip(const char *text);
// The no-proxy trimming: blanks around, then one pair of enclosing quotes.
std::string trim(std::string_view text);
char *trim_field(const char *text, const CRuntime &rt);

int ghbn(const char *name, void **address, char *err, size_t errlen, const CRuntime &rt);
int connect_nonblock(int fd, const struct sockaddr *addr, socklen_t len, int seconds, char *err, size_t errlen,
                     const CRuntime &rt);
int tunnel_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
                   const CRuntime &rt);

int parse_authenticate(const zuvuv_http_t *response, zuvuv_proxy_auth *state, const CRuntime &rt);
char *authorization_header(const zuvuv_proxy_auth *state, const char *user, const char *password, const char *method,
                           const CRuntime &rt);
int clear_authenticate(zuvuv_proxy_auth *state, const CRuntime &rt);

// Judges a partial SOCKS5 reply: 0 more bytes needed, > 0 complete, < 0 error
// with err set (the zuvuv_socks5_callback contract).
using SocksJudge = std::function<int(const unsigned char *, int, char *, size_t)>;
// Reads one SOCKS5 reply; unlike the C name, never closes the socket (its
// owner does, exactly once).
int socks5_readresponse(int fd, int version, int seconds, const SocksJudge &callback, char *err, size_t errlen,
                        const CRuntime &rt);
int judge_initial(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt);
int judge_auth(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt);
int judge_connect(const unsigned char *reply, int length, char *err, size_t errlen, const CRuntime &rt);
// Greeting, optional login and connect request on a socket connected to a
// SOCKS5 proxy; 1, or 0 with err set. The caller keeps and closes the socket.
int socks5_negotiate(int fd, const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen,
                     const CRuntime &rt);

// Test seam: a fixed Digest client nonce (nullptr: random again).
void set_fixed_cnonce(const char *cnonce);

}  // namespace korvane::proxy
