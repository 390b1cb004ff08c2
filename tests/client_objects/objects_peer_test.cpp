// KConn, KTrans and KResult against the payment-server test peer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_objects.hpp"
#include "payment_peer.h"
#include "platform/time_limits.h"
#include "tests/client/peer_fixture.h"

namespace {

using korvane::peer::Request;
using korvane::peer::Script;

// The client library's peer fixture; the objects make their own connections.
class Objects : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    // Sets the shared ping limit to one second for every test in this fixture.
    korvane::time_limits().ping_seconds = 1;
  }
  void set_up(KConn &c, bool tls) {
    // TLS connects to "localhost", with the fixture's CA file for verification, while TCP uses the
    // bare loopback address.
    if (tls) ASSERT_EQ(c.setSSL("localhost", peer_->port(), pki_.ca_file.c_str(), nullptr, nullptr, 10), 0);
    else ASSERT_EQ(c.setIP("127.0.0.1", peer_->port(), 10), 0);
  }
  // Pings are dropped, leaving only the transactions the client sent.
  std::vector<Request> requests() {
    std::vector<Request> out;
    for (auto &r : peer_->received())
      if (!r.ping) out.push_back(r);
    return out;
  }
};

// A request with kind=table gets a CSV body whose third cell is quoted and whose last row is
// short. Any other request gets three key/value pairs.
std::string answer_by_kind(const Request &r) {
  for (const auto &[k, v] : r.pairs)
    if (k == "kind" && v == "table") return "id,Name,note\r\n1,one,\"a, b\"\r\n2,two\r\n";
  return "code=AUTH\r\nverbiage=\"ok, fine\"\r\nauth=A1\r\n";
}

Script responding(std::function<std::string(const Request &)> respond) {
  Script s;
  s.respond = std::move(respond);
  return s;
}
Script closing_on_request() {
  Script s;
  s.close_mid_request = true;
  return s;
}
Script never_pinging() {
  Script s;
  s.ping = Script::Ping::Never;
  return s;
}

// The count is a global because setOnConnect takes a plain function pointer.
int connects = 0;
int count_connect(KConn *) { return ++connects; }

TEST_F(Objects, KeyValueTransactionOverTcpAndTableOverTls) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "TCP");
    start(tls, responding(answer_by_kind));
    KConn c;
    set_up(c, tls);
    connects = 0;
    c.setOnConnect(count_connect);
    ASSERT_EQ(c.connect(), 0) << c.getError();
    EXPECT_EQ(c.getStatus(), 1);
    EXPECT_EQ(connects, 1);
    // A live connection is kept as it is.
    EXPECT_EQ(c.connect(), 1);
    EXPECT_EQ(peer_->connections(), 1);
    EXPECT_EQ(connects, 1);

    // newTrans(30) puts a timeout=30 pair before the request's own pairs, while newTrans(0) adds
    // none, as the captured requests show.
    KTrans *kv = c.newTrans(30);
    KTrans *table = c.newTrans(0);
    ASSERT_TRUE(kv && table);
    kv->setParam("action", "sale");
    kv->setParam("amount", "1.00, \"x\"");
    table->setParam("kind", "table");
    EXPECT_STREQ(kv->getParam("AMOUNT"), "1.00, \"x\"");
    EXPECT_EQ(kv->getResult(), nullptr);
    EXPECT_EQ(kv->getStatus(), KTrans::TRANS_NEW);
    // With a null callback, runTrans waits until both transactions are answered and returns 0.
    ASSERT_EQ(c.runTrans(nullptr), 0);
    EXPECT_EQ(c.numTrans(), 2);
    EXPECT_EQ(c.numTransPending(), 0);
    EXPECT_EQ(c.numTransComplete(), 2);
    auto got = requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pairs, (korvane::peer::Pairs{{"timeout", "30"}, {"action", "sale"}, {"amount", "1.00, \"x\""}}));
    EXPECT_EQ(got[1].pairs, (korvane::peer::Pairs{{"kind", "table"}}));

    // Key/value response.
    KResult *r = kv->getResult();
    ASSERT_NE(r, nullptr);
    // Repeated calls return the same result object.
    EXPECT_EQ(kv->getResult(), r);
    EXPECT_EQ(r->isCsv(), 0);
    EXPECT_STREQ(r->csvGetText(), "");
    EXPECT_EQ(r->numParams(), 3);
    EXPECT_STREQ(r->getParam("VERBIAGE"), "ok, fine");
    EXPECT_STREQ(r->getParam("missing"), "");
    char *key = nullptr;
    // Numbered access counts from 0 here. The key comes back as a copy the caller frees.
    EXPECT_STREQ(r->getParam(2, &key), "A1");
    EXPECT_STREQ(key, "auth");
    std::free(key);
    // Out-of-range indexes give an empty value, a null key and a null getKey.
    for (int i : {-1, 3}) {
      key = reinterpret_cast<char *>(1);
      EXPECT_STREQ(r->getParam(i, &key), "") << i;
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(r->getKey(i), nullptr);
    }
    EXPECT_STREQ(r->getParam(0, nullptr), "AUTH");
    char *first = r->getKey(0);
    EXPECT_STREQ(first, "code");
    std::free(first);
    // On a key/value result the table accessors return empty strings.
    EXPECT_STREQ(r->csvGetCell(0, 0L), "");
    EXPECT_STREQ(r->csvGetCell(0, "code"), "");

    // Table response.
    KResult *t = table->getResult();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->isCsv(), 1);
    EXPECT_STREQ(t->csvGetText(), "id,Name,note\r\n1,one,\"a, b\"\r\n2,two\r\n");
    // Rows exclude the header line, and columns come from the header. Header names match without
    // regard to case, so "NAME" finds "Name".
    EXPECT_EQ(t->csvNumRows(), 2);
    EXPECT_EQ(t->csvNumCols(), 3);
    EXPECT_STREQ(t->csvGetHeader(1), "Name");
    EXPECT_STREQ(t->csvGetCell(0, 2L), "a, b");
    EXPECT_STREQ(t->csvGetCell(1, "NAME"), "two");
    struct Cell {
      long row, col;
    } outside[] = {{2, 0}, {0, 3}, {-1, 0}, {0, -1}, {1, 2}};  // the last: missing from a short row
    for (const auto &o : outside) EXPECT_STREQ(t->csvGetCell(o.row, o.col), "") << o.row << "," << o.col;
    EXPECT_STREQ(t->csvGetHeader(3), "");
    EXPECT_STREQ(t->csvGetCell(0, "nope"), "");
    EXPECT_STREQ(t->csvGetCell(0, ""), "");
    EXPECT_STREQ(t->csvGetCell(0, static_cast<const char *>(nullptr)), "");

    // Removing transactions deletes them in the library too.
    auto **handle = reinterpret_cast<K_CONN *>(&c);
    EXPECT_EQ(K_TransInQueue(handle), 2);
    c.removeTrans(kv);
    EXPECT_EQ(K_TransInQueue(handle), 1);
    c.clearTrans();
    EXPECT_EQ(K_TransInQueue(handle), 0);
    peer_.reset();
    // Both the peer and the fixture's own connection are torn down, so the next start() builds
    // them fresh.
    K_DestroyConn(&conn_);  // the fixture's own, made again by the next start()
  }
}

TEST_F(Objects, PingActionSendsPing) {
  start(false);
  KConn c;
  set_up(c, false);
  ASSERT_EQ(c.connect(), 0) << c.getError();
  auto *handle = reinterpret_cast<K_CONN *>(&c);
  for (const char *action : {"PING", "Ping", "sale", ""}) {
    unsigned long id = K_TransNew(handle);
    // Wraps an existing library transaction with an action. "PING" and "Ping" make it a ping, and
    // any other action sends an empty body. Each KTrans removes its transaction when it goes out
    // of scope.
    KTrans t(handle, id, action);
    ASSERT_EQ(K_TransSend(handle, id), 1);
    // Monitors in 20 ms steps, at most 100 times, until the status leaves 1 (sent, unanswered).
    for (int i = 0; i < 100 && K_CheckStatus(handle, id) == 1; ++i) K_Monitor_ex(handle, 20000);
    auto got = peer_->received();
    ASSERT_FALSE(got.empty());
    const bool ping = std::string(action) == "PING" || std::string(action) == "Ping";
    EXPECT_EQ(got.back().ping, ping) << action;
    if (!ping) {
      EXPECT_EQ(got.back().body, "") << action;  // nothing until parameters are set
    }
  }
  EXPECT_EQ(K_TransInQueue(handle), 0);  // each KTrans took its transaction with it
}

TEST_F(Objects, SettersAndTransactionList) {
  start(false);
  KConn c;
  EXPECT_EQ(c.newTrans(5), nullptr);  // no endpoint yet
  EXPECT_EQ(c.connect(), -1);
  // An empty or null host is refused.
  EXPECT_EQ(c.setIP("", 1, 1), -1);
  EXPECT_EQ(c.setIP(nullptr, 1, 1), -1);
  EXPECT_EQ(c.newTrans(5), nullptr);  // still nothing set up
  set_up(c, false);
  // Setting up again replaces the endpoint and its transactions.
  ASSERT_NE(c.newTrans(0), nullptr);
  // Setting the endpoint again empties the transaction list.
  EXPECT_EQ(c.setIP("127.0.0.1", peer_->port(), 3), 0);
  EXPECT_EQ(c.numTrans(), 0);
  ASSERT_EQ(c.connect(), 0) << c.getError();

  KTrans *a = c.newTrans(0), *b = c.newTrans(0), *d = c.newTrans(0);
  a->setParam("n", "a");
  b->setParam("n", "b");
  d->setParam("n", "d");
  EXPECT_EQ(a->setParam("", "x"), -1);
  EXPECT_EQ(a->getParam(nullptr), nullptr);
  EXPECT_EQ(a->getParams()->next->next, nullptr);  // newTrans(0) added no timeout
  c.removeTrans(b);
  // A null pointer and an unknown id are ignored.
  c.removeTrans(static_cast<KTrans *>(nullptr));  // not an entry: nothing happens
  c.removeTrans(12345UL);
  ASSERT_EQ(c.runTrans(nullptr), 0);
  EXPECT_EQ(c.numTrans(), 2);
  auto got = requests();
  ASSERT_EQ(got.size(), 2u);
  // Requests go out in creation order, and the removed b is never sent.
  EXPECT_EQ(got[0].pairs.at(0).second, "a");
  EXPECT_EQ(got[1].pairs.at(0).second, "d");
  // A second run sends nothing again and keeps the complete ones complete.
  c.submitTrans();
  EXPECT_EQ(a->getStatus(), KTrans::TRANS_COMPLETE);
  ASSERT_EQ(c.runTrans(nullptr), 0);
  EXPECT_EQ(requests().size(), 2u);
  // And a removed transaction is not counted as complete afterwards.
  c.removeTrans(a);
  KTrans *e = c.newTrans(0);
  ASSERT_EQ(c.runTrans(nullptr), 0);
  // After a is removed, only d and e count as complete.
  EXPECT_EQ(c.numTransComplete(), 2);
  EXPECT_NE(e->getResult(), nullptr);
  EXPECT_EQ(c.uwait(1000), 1);
}

std::vector<std::chrono::steady_clock::time_point> ticks;
void tick() { ticks.push_back(std::chrono::steady_clock::now()); }

TEST_F(Objects, RunTransPollsEveryTwentyMilliseconds) {
  // The peer delays every answer by 150 ms, so the run needs several polls.
  start(false, responding([](const Request &) {
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          return std::string("code=SUCCESS\r\n");
        }));
  KConn c;
  set_up(c, false);
  ASSERT_EQ(c.connect(), 0) << c.getError();
  c.newTrans(0);
  ticks.clear();
  // runTrans calls the callback once per poll step.
  ASSERT_EQ(c.runTrans(tick), 0);
  ASSERT_GE(ticks.size(), 3u);
  for (size_t i = 1; i < ticks.size(); ++i)
    EXPECT_GE(ticks[i] - ticks[i - 1], std::chrono::milliseconds(19));
  // About 150 ms of waiting at 20 ms a step gives roughly 8 ticks. The bound of 10 catches a loop
  // that polls without waiting.
  EXPECT_LE(ticks.size(), 10u);
}

TEST_F(Objects, LostConnectionAndReconnect) {
  start(false, closing_on_request());
  KConn c;
  set_up(c, false);
  ASSERT_EQ(c.connect(), 0) << c.getError();
  KTrans *t = c.newTrans(0);
  ticks.clear();
  // The peer closes mid-request. runTrans returns -1 and the counts report -1, yet t stays
  // TRANS_SENT and the KConn still reports status 1: nothing is destroyed.
  EXPECT_EQ(c.runTrans(tick), -1);
  EXPECT_EQ(c.numTransPending(), -1);
  EXPECT_EQ(c.numTrans(), -1);
  EXPECT_EQ(t->getStatus(), KTrans::TRANS_SENT);  // nothing destroyed
  EXPECT_EQ(c.getStatus(), 1);

  // connect() finds the link dead and connects the same handle again.
  peer_->set_script({});
  // connect finds the link dead and reconnects the same handle, so the peer sees a second
  // connection.
  ASSERT_EQ(c.connect(), 0) << c.getError();
  EXPECT_EQ(peer_->connections(), 2);
  c.removeTrans(t);
  c.newTrans(0);
  EXPECT_EQ(c.runTrans(nullptr), 0);
}

TEST_F(Objects, FailedConnectDropsHandleAndTransactionsThenRebuilds) {
  start(true, never_pinging());
  KConn c;
  set_up(c, true);
  // Transactions made before the failure go with the handle.
  c.newTrans(0);
  // The peer never answers pings, so connect fails with the ping text. The library handle is
  // freed, the status drops to 0, transactions made earlier are gone, and newTrans returns null
  // until the next connect.
  EXPECT_EQ(c.connect(), -1);
  EXPECT_STREQ(c.getError(),
               "Korvane did not respond to a PING request. Ensure proper port number and TALQ v2.1 or greater.");
  EXPECT_EQ(*reinterpret_cast<K_CONN *>(&c), nullptr);
  EXPECT_EQ(c.getStatus(), 0);
  EXPECT_EQ(c.newTrans(0), nullptr);
  EXPECT_EQ(c.numTrans(), 0);

  peer_->set_script({});
  // A new connect rebuilds the handle from the endpoint the KConn kept.
  ASSERT_EQ(c.connect(), 0) << c.getError();
  EXPECT_NE(c.newTrans(0), nullptr);
  EXPECT_EQ(c.runTrans(nullptr), 0);

  // A refused port: the library's text.
  KConn refused;
  const unsigned short port = peer_->port();
  // Resetting the peer leaves its port with no listener, so the connect is refused with the
  // library's "IP Connection failed: " wording.
  peer_.reset();
  ASSERT_EQ(refused.setIP("127.0.0.1", port, 1), 0);
  EXPECT_EQ(refused.connect(), -1);
  EXPECT_EQ(std::string(refused.getError()).rfind("IP Connection failed: ", 0), 0u) << refused.getError();
}

// Every state a connection can be left in is destroyed cleanly (the
// sanitizer build checks for leaks and stale pointers).
TEST_F(Objects, DestructionInEveryState) {
  start(false);
  const unsigned short port = peer_->port();
  // How far the connection is set up before the state's extra steps run.
  enum Start { Fresh, SetUp, Connected };
  struct State {
    const char *name;
    Start start;
    std::function<void(KConn &)> then;
  };
  const State states[] = {
      {"fresh", Fresh, [](KConn &) {}},
      {"set up", SetUp, [](KConn &) {}},
      {"set up twice", SetUp, [&](KConn &c) { c.setSSL("127.0.0.1", port, nullptr, nullptr, nullptr, 1); }},
      {"transaction never connected", SetUp, [](KConn &c) { c.newTrans(10)->setParam("a", "b"); }},
      {"cleared", SetUp, [](KConn &c) {
         c.newTrans(0);
         c.clearConn();
       }},
      {"connected with new transaction", Connected, [](KConn &c) { c.newTrans(0)->setParam("a", "b"); }},
      {"sent and pending", Connected, [](KConn &c) {
         c.newTrans(0);
         c.submitTrans();
       }},
      {"complete with results", Connected, [](KConn &c) {
         KTrans *t = c.newTrans(0);
         c.newTrans(0);
         c.runTrans(nullptr);
         t->getResult()->numParams();
       }},
      {"disconnected", Connected, [](KConn &c) {
         c.newTrans(0);
         c.disconnect();
       }},
      {"failed connect", Fresh, [](KConn &c) {
         c.setIP("127.0.0.1", 1, 1);
         c.newTrans(0);
         c.connect();
       }},
  };
  for (const auto &state : states) {
    SCOPED_TRACE(state.name);
    // Heap allocation lets reset destroy each KConn inside its own trace scope.
    auto c = std::make_unique<KConn>();
    if (state.start != Fresh) c->setIP("127.0.0.1", port, 1);
    if (state.start == Connected) {
      ASSERT_EQ(c->connect(), 0);
    }
    state.then(*c);
    c.reset();
  }
  // A lost link, then destruction with its transaction still sent.
  peer_->set_script(closing_on_request());
  auto c = std::make_unique<KConn>();
  c->setIP("127.0.0.1", port, 1);
  ASSERT_EQ(c->connect(), 0);
  c->newTrans(0);
  // The lost link leaves the transaction sent and unanswered when the KConn is destroyed.
  EXPECT_EQ(c->runTrans(nullptr), -1);
  c.reset();
}

}  // namespace
