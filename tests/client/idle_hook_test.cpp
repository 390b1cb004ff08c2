// While the client waits on a server that stays silent (a connect nobody
// completes, a TLS handshake, a proxy, a PING, an answer), the installed idle
// hook runs at least every quarter second and names what is awaited; no
// hook runs on another thread or after its scope.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peer_fixture.h"
#include "support/net/idle.h"
#include "support/net/wait.h"
#include "tests/fixtures/silent_listener.h"

namespace {

using Clock = std::chrono::steady_clock;
using Script = korvane::peer::Script;

struct Call {
  Clock::time_point at;
  std::string awaited;
};
std::vector<Call> calls;

void record(const char *awaited) { calls.push_back({Clock::now(), awaited}); }

using korvane::test::SilentListener;

class IdleHook : public PeerTest {
 protected:
  // Runs `wait` with the recording hook installed; checks that the hook ran
  // with `awaited` only, never more than 250 ms apart (from the start to the
  // end of the wait), and that the wait lasted about `expected_ms`.
  void expect_steady(const std::string &awaited, int expected_ms, const std::function<void()> &wait) {
    calls.clear();
    const auto start = Clock::now();
    {
      korvane::net::IdleHookScope hook(record);
      wait();
    }
    const auto end = Clock::now();
    const long long spent = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    EXPECT_GE(spent, expected_ms * 8 / 10) << awaited;
    ASSERT_FALSE(calls.empty()) << awaited;
    auto last = start;
    long long longest = 0;
    for (const Call &c : calls) {
      EXPECT_EQ(c.awaited, awaited);
      longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(c.at - last).count());
      last = c.at;
    }
    longest = std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(end - last).count());
    EXPECT_LE(longest, 250) << awaited << ": " << calls.size() << " calls in " << spent << " ms";
    // Spaced as the hook asks: at least 50 ms apart, so about ten a second.
    EXPECT_LE(calls.size(), static_cast<size_t>(spent / 50 + 1)) << awaited;
  }
};

TEST_F(IdleHook, ConnectThatNobodyCompletes) {
  SilentListener listener(true);
  K_InitConn(&conn_);
  K_SetIP(&conn_, "127.0.0.1", static_cast<unsigned short>(listener.port()));
  K_MaxConnTimeout(&conn_, 1);
  expect_steady("connecting", 1000, [&] { EXPECT_EQ(K_Connect(&conn_), 0); });
  EXPECT_EQ(error(), "IP Connection failed: Connection Timed Out (1 secs)");
}

TEST_F(IdleHook, TlsHandshakeThatNeverCompletes) {
  Script s;
  s.stall_tls_handshake = true;
  start(true, s);
  korvane::time_limits().tls_handshake_ms = 300;
  // Six handshakes of 300 ms, each followed by 100 ms before the next.
  expect_steady("secure connection", 2400, [&] { EXPECT_EQ(K_Connect(&conn_), 0); });
  EXPECT_EQ(error(), "SSL Negotiation Failed");
}

TEST_F(IdleHook, PingThatIsNeverAnswered) {
  Script s;
  s.ping = Script::Ping::Never;
  start(true, s);
  // The limit counts whole seconds: more than one passes.
  korvane::time_limits().ping_seconds = 2;
  expect_steady("connection check", 1000, [&] { EXPECT_EQ(K_Connect(&conn_), 0); });
  EXPECT_EQ(error(), "Korvane did not respond to a PING request. Ensure proper port number and TALQ v2.1 or greater.");
}

TEST_F(IdleHook, ProxyThatNeverAnswers) {
  SilentListener proxy(false);
  start(true);
  K_SetProxyHost(&conn_, "127.0.0.1", static_cast<unsigned short>(proxy.port()), "HTTP");
  K_SetProxyTimeout(&conn_, 1);
  // The proxy's limit counts whole seconds: more than one has passed.
  expect_steady("proxy", 1000, [&] { EXPECT_EQ(K_Connect(&conn_), 0); });
  EXPECT_EQ(error().rfind("Proxy Connect Failed: Timeout Proxy Negotiation", 0), 0u) << error();
}

TEST_F(IdleHook, AnswerThatNeverComes) {
  Script s;
  s.silent_requests = true;
  start(true, s);
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  const unsigned long t = K_TransNew(&conn_);
  K_TransKeyVal(&conn_, t, "action", "anything");
  ASSERT_EQ(K_TransSend(&conn_, t), 1);
  expect_steady("answer", 900, [&] {
    EXPECT_EQ(K_Monitor_ex(&conn_, 900000), 1);
    EXPECT_EQ(K_CheckStatus(&conn_, t), 1);
  });
}

// Without a hook a wait is one poll as before; a hook installed on one
// thread never runs on another, and none runs once its scope has ended.
TEST(IdleHookScope, OnlyItsThreadAndItsScope) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  calls.clear();
  {
    korvane::net::IdleHookScope hook(record);
    std::thread other([&] { EXPECT_FALSE(korvane::net::wait_for(pair[0], POLLIN, 300)); });
    other.join();
  }
  EXPECT_FALSE(korvane::net::wait_for(pair[0], POLLIN, 300));
  EXPECT_TRUE(calls.empty());
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
