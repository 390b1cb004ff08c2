// One proxy-settings value applied to both clients: the download handle and a
// client-library connection get the same record the C setters would give,
// and through a real squid with a login both reach their servers.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/conn/proxy_apply.h"
#include "korvane_client.h"
#include "tests/client/conn_owner.h"
#include "payment_peer.h"
#include "support/download/download.h"
#include "tests/fixtures/servers.h"

namespace {

using korvane::net::ProxySettings;

using korvane::test::Conn;

// Turns a null C string into the marker "(null)", so that describe can join fields the setters may
// leave unset without building a std::string from a null pointer.
std::string text(const char *s) { return s ? s : "(null)"; }

// The fields that decide a connection's route, in one comparable text.
std::string describe(const zuvuv_proxy_config &p) {
  // Puts type, host, port, user and password in a fixed order, so two records with the same
  // routing fields give equal strings and EXPECT_EQ can print both when they differ. For example,
  // type 1, host "proxy.example", port 3128 and login u/p start as "1 proxy.example:3128 u/p".
  std::string d = std::to_string(p.type) + " " + text(p.host) + ":" + std::to_string(p.port) + " " + text(p.user) +
                  "/" + text(p.password);
  // Each bypass entry adds its suffix and its address/mask numbers in list order, so a difference
  // in order or in count of entries shows up as a mismatch.
  for (int i = 0; i < p.noproxy_count; ++i)
    d += " [" + text(p.noproxy[i].suffix) + " " + std::to_string(p.noproxy[i].address) + "/" +
         std::to_string(p.noproxy[i].mask) + "]";
  return d;
}

// Each case builds one ProxySettings and checks that both the download handle and a connection
// given that value describe the same as a connection set up by the separate K_SetProxy* calls.
TEST(SharedProxySettings, BothClientsGetWhatTheSettersGive) {
  // type is the number passed to from_fields, and type_name is the text the same proxy kind has
  // for K_SetProxyHost. list is the bypass text, and an empty list means there are no entries.
  struct Case { int type; const char *host; int port; const char *user, *password, *list; const char *type_name; } cases[] = {
      {1, "proxy.example", 3128, "u", "p", "localhost, 10.0.0.0/8", "HTTP"},
      {2, "127.0.0.1", 1080, "", "", "", "SOCKS5"},
      {2, "socks.example", 1080, "u", "", "", "SOCKS5"},  // half a login is no login
  };
  for (const auto &c : cases) {
    const ProxySettings settings = ProxySettings::from_fields(c.type, c.host, c.port, c.user, c.password, c.list);
    bool ok = false;
    // make_proxy reports success through ok as well as through the handle. A null handle with ok
    // true means "no proxy", as the later loops check, so here both must hold.
    zuvuv_proxy_t handle = korvane::download::make_proxy(settings, ok);
    ASSERT_TRUE(ok && handle) << c.host;
    Conn applied, by_setters;
    ASSERT_TRUE(korvane::client::apply_proxy(&applied.c, settings));
    K_SetProxyHost(&by_setters.c, c.host, c.port, c.type_name);
    K_SetProxyUser(&by_setters.c, c.user, c.password);
    // The list setter is only called for a non-empty list, so an empty list in the settings must
    // give the same record as never setting one.
    if (*c.list) K_SetProxyLocalNets(&by_setters.c, c.list, nullptr, 0);
    // The record built by the setters is the reference, and both shared paths are compared against
    // it.
    const std::string expected = describe(by_setters.c->proxy);
    EXPECT_EQ(describe(*handle), expected);
    EXPECT_EQ(describe(applied.c->proxy), expected);
    zuvuv_proxy_free(handle);
  }

  // No proxy, an unknown type, and a proxy without host or port.
  for (const auto &s : {ProxySettings::from_fields(0, "h", 1, "", "", ""), ProxySettings::from_fields(9, "h", 1, "", "", "")}) {
    // Type 0 and the unknown type 9 make no handle, yet ok stays true: these count as "no proxy",
    // not as errors.
    bool ok = false;
    EXPECT_EQ(korvane::download::make_proxy(s, ok), nullptr);
    EXPECT_TRUE(ok);
  }
  // An HTTP proxy with an empty host or a zero port is an error. make_proxy clears ok, apply_proxy
  // returns false, and the connection's proxy type stays 0.
  for (const auto &s : {ProxySettings::from_fields(1, "", 3128, "", "", ""), ProxySettings::from_fields(1, "h", 0, "", "", "")}) {
    // ok starts true so that the check proves make_proxy set it to false.
    bool ok = true;
    EXPECT_EQ(korvane::download::make_proxy(s, ok), nullptr);
    EXPECT_FALSE(ok);
    Conn conn;
    EXPECT_FALSE(korvane::client::apply_proxy(&conn.c, s));
    EXPECT_EQ(conn.c->proxy.type, 0);
  }
}

// The three callers of the one connect keep their own wording of a refusal.
TEST(SharedConnect, RefusalsInEachCallersWords) {
  // Nothing listens on this loopback port, so each caller's connect is refused.
  const int port = korvane::test::free_loopback_port();
  // The expected text is built from strerror, so it matches the platform's own wording for
  // ECONNREFUSED.
  const std::string refused = "Connection Failed: " + std::string(std::strerror(ECONNREFUSED));
  char err[256] = "";
  // With no proxy the low-level connect returns -1 and writes the bare "Connection Failed: ..."
  // text into err.
  EXPECT_EQ(zuvuv_ip_connect(nullptr, "127.0.0.1", port, err, sizeof err), -1);
  EXPECT_EQ(std::string(err), refused);

  zuvuv_proxy_t proxy = zuvuv_proxy_new();
  zuvuv_proxy_host(proxy, "127.0.0.1", port, 1);
  // The proxy itself is the refused port, so the tunnel fails while reaching the proxy and reports
  // the same text as a direct connect.
  EXPECT_EQ(zuvuv_proxy_tunnel_connect(proxy, "localhost", 443, err, sizeof err), -1);
  EXPECT_EQ(std::string(err), refused);
  zuvuv_proxy_free(proxy);

  Conn direct, tunnelled;
  K_SetIP(&direct.c, "localhost", port);
  K_MaxConnTimeout(&direct.c, 2);
  // K_Connect signals failure with 0, not -1, and puts its own prefix in front of the low-level
  // text.
  EXPECT_EQ(K_Connect(&direct.c), 0);
  EXPECT_EQ(direct.error(), "IP Connection failed: " + refused);
  K_SetSSL(&tunnelled.c, "localhost", 443);
  // Through an HTTP proxy the same refusal is worded "Proxy Connect Failed: ...".
  K_SetProxyHost(&tunnelled.c, "127.0.0.1", port, "HTTP");
  EXPECT_EQ(K_Connect(&tunnelled.c), 0);
  EXPECT_EQ(tunnelled.error(), "Proxy Connect Failed: " + refused);
}

TEST(SharedProxySettings, OneValueCarriesBothClientsThroughSquid) {
  using namespace korvane::test;
  TempDir pki_dir, certs, www, nginx_dir, squid_dir, out;
  std::string why;
  // make_test_ca explains any failure through why. An empty CA certificate skips the test instead
  // of failing it.
  const TestCa ca = make_test_ca(certs, why);
  if (ca.ca_cert.empty()) GTEST_SKIP() << why;
  // A 70000-byte file for nginx to serve over TLS, fetched below through squid.
  write_file(www.file("archive.bin"), std::string(70000, 'a'));
  auto nginx = start_nginx(nginx_dir, {www.path(), "", ca.server_cert, ca.server_key});
  // Squid demands the login user1/pass1, and the settings below carry the same login, so both
  // clients must pass the credentials to get through.
  auto squid = start_squid(squid_dir, {true, true, "user1", "pass1", "", "", ""});
  // missing means a server program is absent and skips the test. A server that exists but did not
  // start fails the assertion on the next line.
  if (nginx.missing || squid.missing) GTEST_SKIP() << nginx.why << squid.why;
  ASSERT_TRUE(nginx.server && squid.server) << nginx.why << squid.why;

  // The engine is set up before the peer and the connection are used, and destroyed at the end of
  // the test.
  K_InitEngine(nullptr);
  const auto pki = korvane::peer::make_test_pki(pki_dir.path());
  korvane::peer::Options o;
  o.tls = true;
  o.cert_file = pki.cert_file;
  o.key_file = pki.key_file;
  korvane::peer::PaymentPeer peer(std::move(o));

  const ProxySettings settings =
      ProxySettings::from_fields(1, "127.0.0.1", squid.server->port(), "user1", "pass1", "");
  {
    // The connection lives in its own block, so it is destroyed before the download part runs.
    Conn conn;
    ASSERT_EQ(K_SetSSL(&conn.c, "localhost", peer.port()), 1);
    K_SetSSL_CAfile(&conn.c, pki.ca_file.c_str());
    // Verification against the peer's CA means the TLS session must be made with the peer itself
    // through the squid tunnel.
    K_VerifySSLCert(&conn.c, 1);
    ASSERT_TRUE(korvane::client::apply_proxy(&conn.c, settings));
    EXPECT_EQ(K_Connect(&conn.c), 1) << conn.error();
  }
  ::setenv("SSL_CERT_FILE", ca.ca_cert.c_str(), 1);
  bool ok = false;
  // The download client takes the test CA from SSL_CERT_FILE, which is set just above and unset
  // after the transfer.
  zuvuv_proxy_t handle = korvane::download::make_proxy(settings, ok);
  ASSERT_TRUE(ok);
  const std::string url = "https://localhost:" + std::to_string(nginx.server->tls_port()) + "/archive.bin";
  char err[256] = "";
  // zuvuv_get_file returns 1 on success. On failure err holds the reason, which the assertion
  // prints.
  EXPECT_EQ(zuvuv_get_file(handle, url.c_str(), out.path().c_str(), nullptr, nullptr, err, sizeof err), 1) << err;
  zuvuv_proxy_free(handle);
  ::unsetenv("SSL_CERT_FILE");
  K_DestroyEngine();
}

}  // namespace
