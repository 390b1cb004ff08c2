/*
 * Drives the zuvuv_proxy C interface: a no-proxy list is parsed into entries and hosts are matched
 * against it, a config decides whether a connection is tunnelled, and Proxy-Authenticate
 * challenges are parsed into a zuvuv_proxy_auth from which Authorization answers are built. Config
 * pairs init with free, and take frees each returned string. One auth state is carried through
 * several challenges in turn. A fixed client nonce makes the Digest answer repeatable; with none,
 * two answers differ.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/proxy/proxy_layer.h"
#include "zuvuv_proxy.h"

namespace {

// Frees in the destructor, so a config is released at scope end even when an ASSERT returns early.
struct Config {
  zuvuv_proxy_config c{};
  Config() { zuvuv_proxy_config_init(&c); }
  ~Config() { zuvuv_proxy_config_free(&c); }
};

// Copies and frees a malloc'd result; a null result reads as "(null)" so a failed build compares
// unequal instead of crashing.
std::string take(char *s) {
  std::string out = s ? s : "(null)";
  std::free(s);
  return out;
}

TEST(NoProxyList, EntriesAndMessages) {
  Config cfg;
  char err[128];
  // Answers 1 when the list holds entries; check_noproxy answers 0 when the host bypasses the
  // proxy.
  EXPECT_EQ(zuvuv_proxy_config_noproxy(&cfg.c, "localhost,127.0.0.1", err, sizeof err), 1);
  ASSERT_EQ(cfg.c.noproxy_count, 2);
  EXPECT_STREQ(cfg.c.noproxy[0].suffix, "localhost");
  // A bare address is kept as an entry whose mask is all ones.
  EXPECT_EQ(cfg.c.noproxy[1].mask, 0xffffffffu);
  // Matching ignores case and takes a plain suffix with no dot boundary, so "mylocalhost" matches
  // "localhost".
  for (const char *host : {"localhost", "LOCALHOST", "mylocalhost", "127.0.0.1"})
    EXPECT_EQ(zuvuv_proxy_check_noproxy(&cfg.c, host), 0) << host;
  EXPECT_EQ(zuvuv_proxy_check_noproxy(&cfg.c, "127.0.0.2"), 1);

  Config nets;
  // Spaces and quotes around an entry are trimmed; /0 and /33 are dropped, leaving the two that
  // give the same mask, and err holds the /33 message.
  EXPECT_EQ(zuvuv_proxy_config_noproxy(&nets.c, "10.0.0.0/8, '10.0.0.0/255.0.0.0' ,1.2.3.4/0,1.2.3.4/33", err, sizeof err), 1);
  ASSERT_EQ(nets.c.noproxy_count, 2);
  EXPECT_EQ(nets.c.noproxy[0].mask, nets.c.noproxy[1].mask);
  EXPECT_STREQ(err, "Bad Mask: 33");

  Config mixed;
  // Of the non-empty pieces, a.test and "1" are kept, the latter as a suffix; err gathers the
  // messages for the rejected ones.
  EXPECT_EQ(zuvuv_proxy_config_noproxy(&mixed.c, "a.test,,b!c, ,1", err, sizeof err), 1);
  EXPECT_EQ(mixed.c.noproxy_count, 2);
  EXPECT_STREQ(err, "Missing address, invalid format");
  EXPECT_EQ(zuvuv_proxy_check_noproxy(&mixed.c, "10.0.0.1"), 1);  // suffix 1 never matches an address
  // An empty list answers 0.
  EXPECT_EQ(zuvuv_proxy_config_noproxy(&mixed.c, "", err, sizeof err), 0);
  EXPECT_STREQ(err, "parameters not set");
}

TEST(TunnelCheck, HttpProxyNeverForPort80) {
  Config http, socks;
  // The last argument picks the proxy kind; the test's names call these configs http and socks.
  zuvuv_proxy_config_host(&http.c, "p", 3128, 1);
  zuvuv_proxy_config_host(&socks.c, "p", 1080, 2);
  zuvuv_proxy_config_noproxy(&socks.c, "inside.test", nullptr, 0);
  // The http config does not tunnel port 80 but does tunnel 443; the socks one tunnels port 80
  // too, except for a host under its no-proxy suffix.
  EXPECT_EQ(zuvuv_proxy_tunnel_check(&http.c, "h", 80), 0);
  EXPECT_EQ(zuvuv_proxy_tunnel_check(&http.c, "h", 443), 1);
  EXPECT_EQ(zuvuv_proxy_tunnel_check(&socks.c, "h", 80), 1);
  EXPECT_EQ(zuvuv_proxy_tunnel_check(&socks.c, "www.inside.test", 80), 0);
}

// One Proxy-Authenticate header per value, in order; the caller frees the message with
// zuvuv_http_free.
zuvuv_http_t *challenge(std::initializer_list<const char *> values) {
  zuvuv_http_t *m = zuvuv_http_new();
  for (const char *v : values) zuvuv_http_set_header(m, "Proxy-Authenticate", v, 0);
  return m;
}

TEST(ProxyAuth, ChallengesAndAnswers) {
  korvane::proxy::set_fixed_cnonce("0a4f113b");
  zuvuv_proxy_auth state{};
  // RFC 2617's own example.
  zuvuv_http_t *rfc = challenge({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                 "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
  ASSERT_EQ(zuvuv_proxy_http_parse_authenticate(rfc, &state), 1);
  // Of the offered list "auth,auth-int", auth is chosen.
  EXPECT_STREQ(state.qop, "auth");
  // The state owns malloc'd strings that clear_authenticate releases, so the parsed uri is freed
  // and replaced with a strdup of the example's path.
  free(state.uri);
  state.uri = strdup("/dir/index.html");
  EXPECT_EQ(take(zuvuv_proxy_authorization_response_header(&state, "Mufasa", "Circle Of Life", "GET")),
            "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "uri=\"/dir/index.html\", qop=\"auth\", nc=00000001, cnonce=\"0a4f113b\", "
            "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  zuvuv_proxy_http_clear_authenticate(&state);
  zuvuv_http_free(rfc);

  // The SHA-256 Digest challenge is passed over for the Basic one after it, whose leading spaces
  // are skipped.
  zuvuv_http_t *sha_then_basic = challenge({"Digest realm=r, nonce=n, algorithm=SHA-256", "  Basic realm=x"});
  ASSERT_EQ(zuvuv_proxy_http_parse_authenticate(sha_then_basic, &state), 1);
  EXPECT_EQ(state.scheme, 1);
  EXPECT_EQ(take(zuvuv_proxy_authorization_response_header(&state, "Aladdin", "open sesame", "GET")),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  zuvuv_http_free(sha_then_basic);

  zuvuv_http_t *ntlm = challenge({"NTLM"});
  // NTLM alone gives 0.
  EXPECT_EQ(zuvuv_proxy_http_parse_authenticate(ntlm, &state), 0);
  zuvuv_http_free(ntlm);

  // Without qop: the RFC 2069 form.
  zuvuv_http_t *old = challenge({"Digest realm=\"r\", nonce=\"n\""});
  ASSERT_EQ(zuvuv_proxy_http_parse_authenticate(old, &state), 1);
  const std::string answer = take(zuvuv_proxy_authorization_response_header(&state, "u", "p", "CONNECT"));
  // Without qop there is no nc field, and the uri falls back to "/".
  EXPECT_EQ(answer.find("nc="), std::string::npos);
  EXPECT_NE(answer.find("uri=\"/\""), std::string::npos);
  zuvuv_proxy_http_clear_authenticate(&state);
  zuvuv_http_free(old);

  // The client nonce is random unless a test fixes it.
  korvane::proxy::set_fixed_cnonce(nullptr);
  zuvuv_http_t *c = challenge({"Digest realm=r, nonce=n, qop=auth"});
  zuvuv_proxy_http_parse_authenticate(c, &state);
  // With a random client nonce, two answers built from the same state differ.
  const std::string a = take(zuvuv_proxy_authorization_response_header(&state, "u", "p", "GET"));
  const std::string b = take(zuvuv_proxy_authorization_response_header(&state, "u", "p", "GET"));
  EXPECT_NE(a, b);
  zuvuv_proxy_http_clear_authenticate(&state);
  zuvuv_http_free(c);
}

}  // namespace
