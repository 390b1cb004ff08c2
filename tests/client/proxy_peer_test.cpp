// Client-library connections to the payment test peer through real proxies:
// squid (CONNECT with Basic and with Digest), tinyproxy (CONNECT with Basic,
// whose 407 closes the connection) and microsocks (SOCKS5 with and without a
// login), over TCP and TLS. The peer must receive exactly the frames sent.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "korvane_client.h"
#include "tests/client/conn_owner.h"
#include "payment_peer.h"
#include "tests/fixtures/servers.h"

namespace {

using korvane::peer::PaymentPeer;
using korvane::test::Started;
using korvane::test::TempDir;

using korvane::test::Conn;

struct Route {
  std::string name;      // for failure messages
  const char *type;      // K_SetProxyHost type name
  std::string user, password;
  bool tls = false;      // TLS to the peer inside the tunnel
  std::string host = "127.0.0.1";  // the destination as the client names it
};

class ProxyPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    K_InitEngine(nullptr);
    pki_ = korvane::peer::make_test_pki(dir_.path());
    for (bool tls : {false, true}) {
      korvane::peer::Options o;
      o.tls = tls;
      o.cert_file = pki_.cert_file;
      o.key_file = pki_.key_file;
      o.script.respond = [](const korvane::peer::Request &r) {
        return "code=SUCCESS\r\nverbiage=\"seen " + r.id_text + "\"\r\n";
      };
      (tls ? tls_peer_ : tcp_peer_) = std::make_unique<PaymentPeer>(std::move(o));
    }
  }
  void TearDown() override { K_DestroyEngine(); }

  // Connects through the proxy, sends one transaction and checks the answer
  // and the bytes the peer read on this connection.
  void expect_transaction(const Route &r, int proxy_port) {
    SCOPED_TRACE(r.name);
    PaymentPeer &peer = r.tls ? *tls_peer_ : *tcp_peer_;
    const std::string before = peer.raw_received();
    Conn conn;
    ASSERT_EQ(r.tls ? K_SetSSL(&conn.c, r.host.c_str(), peer.port())
                    : K_SetIP(&conn.c, r.host.c_str(), peer.port()),
              1);
    ASSERT_EQ(K_SetProxyHost(&conn.c, "127.0.0.1", proxy_port, r.type), 1);
    if (!r.user.empty()) {
      ASSERT_EQ(K_SetProxyUser(&conn.c, r.user.c_str(), r.password.c_str()), 1);
    }
    ASSERT_EQ(K_Connect(&conn.c), 1) << conn.error();
    const unsigned long t = K_TransNew(&conn.c);
    K_TransKeyVal(&conn.c, t, "action", "SALE");
    K_TransKeyVal(&conn.c, t, "memo", "a, b");
    K_SetBlocking(&conn.c, 1);
    ASSERT_EQ(K_TransSend(&conn.c, t), 1) << conn.error();
    EXPECT_EQ(K_ReturnCode(&conn.c, t), 1);
    EXPECT_STREQ(K_TransactionText(&conn.c, t), "seen 1");
    const std::string expected = korvane::peer::frame(0, "PING\r\n") +
                                 korvane::peer::frame(1, "action=SALE\r\nmemo=\"a, b\"\r\n");
    EXPECT_EQ(peer.raw_received().substr(before.size()), expected);
  }

  // Connects through the proxy and expects K_Connect to fail with `message`.
  void expect_refused(const Route &r, int proxy_port, const std::string &message) {
    SCOPED_TRACE(r.name);
    PaymentPeer &peer = r.tls ? *tls_peer_ : *tcp_peer_;
    const int accepted = peer.connections();
    Conn conn;
    K_SetIP(&conn.c, r.host.c_str(), peer.port());
    ASSERT_EQ(K_SetProxyHost(&conn.c, "127.0.0.1", proxy_port, r.type), 1);
    ASSERT_EQ(K_SetProxyUser(&conn.c, r.user.c_str(), r.password.c_str()), 1);
    EXPECT_EQ(K_Connect(&conn.c), 0);
    EXPECT_EQ(conn.error(), message);
    EXPECT_EQ(conn.c->fd, -1);
    EXPECT_EQ(conn.c->connected, 0);
    EXPECT_EQ(peer.connections(), accepted);  // nothing reached the peer
  }

  static void require(const Started &s) {
    if (s.missing) GTEST_SKIP() << s.why;
    ASSERT_TRUE(s.server) << s.why;
  }

  TempDir dir_;
  korvane::peer::TestPki pki_;
  std::unique_ptr<PaymentPeer> tcp_peer_, tls_peer_;
};

int count_in_file(const std::string &path, const std::string &needle) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

const char kMaxTries[] = "Proxy Connect Failed: Proxy authentication failed (max tries)";

TEST_F(ProxyPeerTest, SquidConnectWithBasicAndWithDigest) {
  for (const bool digest : {false, true}) {
    SCOPED_TRACE(digest ? "digest" : "basic");
    TempDir sd;
    korvane::test::SquidOptions o;
    o.basic = !digest;
    o.digest = digest;
    o.user = "user1";
    o.password = "pass1";
    auto squid = korvane::test::start_squid(sd, o);
    require(squid);
    if (HasFatalFailure() || IsSkipped()) return;
    const int port = squid.server->port();
    expect_transaction({"tcp", "HTTP", "user1", "pass1"}, port);
    // The type name is read without regard to letter case.
    expect_transaction({"tls", digest ? "HTTP" : "web", "user1", "pass1", true}, port);
    expect_refused({"wrong password", "HTTP", "user1", "wrong"}, port, kMaxTries);
  }
}

TEST_F(ProxyPeerTest, TinyproxyConnectWithBasicAfterClosing407) {
  TempDir td;
  auto tiny = korvane::test::start_tinyproxy(td, {"user1", "pass1"});
  require(tiny);
  if (HasFatalFailure() || IsSkipped()) return;
  const int port = tiny.server->port();
  // The first CONNECT carries no credentials; tinyproxy's 407 says
  // "Connection: close", so the answer goes over a second connection: as
  // many connections as CONNECT requests, besides the fixture's readiness probe.
  expect_transaction({"basic tcp", "HTTP", "user1", "pass1"}, port);
  const std::string log = td.file("tinyproxy.log");
  EXPECT_EQ(count_in_file(log, "CONNECT 127.0.0.1:" + std::to_string(tcp_peer_->port())), 2);
  EXPECT_EQ(count_in_file(log, "Connect (file descriptor"), count_in_file(log, "Request (file descriptor") + 1);
  expect_transaction({"basic tls", "HTTP", "user1", "pass1", true}, port);
  // tinyproxy answers wrong credentials with 401 rather than a second 407.
  expect_refused({"wrong password", "HTTP", "user1", "wrong"}, port,
                 "Proxy Connect Failed: Proxy authentication failed 401: Unauthorized");
}

TEST_F(ProxyPeerTest, MicrosocksWithoutAndWithLogin) {
  TempDir open_dir, login_dir;
  auto open_socks = korvane::test::start_microsocks(open_dir, {});
  require(open_socks);
  if (HasFatalFailure() || IsSkipped()) return;
  auto login_socks = korvane::test::start_microsocks(login_dir, {"user1", "pass1"});
  require(login_socks);
  if (HasFatalFailure() || IsSkipped()) return;
  const int open_port = open_socks.server->port(), login_port = login_socks.server->port();
  expect_transaction({"no login tcp", "SOCKS5", "", ""}, open_port);
  expect_transaction({"no login, destination by name", "socksv5", "", "", false, "localhost"}, open_port);
  expect_transaction({"login tcp", "SOCKS", "user1", "pass1"}, login_port);
  expect_transaction({"login tls", "SOCKS5", "user1", "pass1", true}, login_port);
  expect_refused({"wrong password", "SOCKS5", "user1", "wrong"}, login_port,
                 "Proxy Connect Failed: Authentication failed with error 0x02");
}

}  // namespace
