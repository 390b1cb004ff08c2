// Small transactions on one connection to the local test peer, over TCP and
// TLS, against a plain request/response loop on a raw socket to the same peer
// (the floor). Each benchmark runs 10,000 transactions.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "korvane_client.h"
#include "payment_peer.h"

namespace {

// Every benchmark below passes this count to Iterations(), so each runs exactly 10,000
// transactions instead of letting the library choose a count.
constexpr int kTransactions = 10000;

struct Setup {
  std::string dir;
  korvane::peer::TestPki pki;
  // Creates a fresh temporary directory and generates the test certificate files there; the
  // destructor deletes the directory.
  Setup() {
    char tmpl[] = "/tmp/kbench-XXXXXX";
    dir = mkdtemp(tmpl);
    pki = korvane::peer::make_test_pki(dir);
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};

Setup &setup() {
  // As a function-local static, this is built on the first call to setup() and destroyed at
  // program exit, so every peer shares one set of certificate files.
  static Setup s;
  return s;
}

std::unique_ptr<korvane::peer::PaymentPeer> make_peer(bool tls) {
  korvane::peer::Options o;
  o.tls = tls;
  o.cert_file = setup().pki.cert_file;
  o.key_file = setup().pki.key_file;
  // Every request gets the same fixed SUCCESS answer, so both loops measure the round trip rather
  // than any work in the peer.
  o.script.respond = [](const korvane::peer::Request &) { return std::string("code=SUCCESS\r\nauth=A1\r\n"); };
  return std::make_unique<korvane::peer::PaymentPeer>(std::move(o));
}

void library_loop(benchmark::State &state, bool tls) {
  auto peer = make_peer(tls);
  // The engine is started and destroyed inside each benchmark, so no state carries over from one
  // benchmark to the next.
  K_InitEngine(nullptr);
  K_CONN conn = nullptr;
  K_InitConn(&conn);
  if (tls) K_SetSSL(&conn, "127.0.0.1", peer->port());
  else K_SetIP(&conn, "127.0.0.1", peer->port());
  if (!K_Connect(&conn)) {
    state.SkipWithError(K_ConnectionError(&conn));
    return;
  }
  K_SetBlocking(&conn, 1);
  for (auto _ : state) {
    unsigned long t = K_TransNew(&conn);
    K_TransKeyVal(&conn, t, "action", "SALE");
    K_TransKeyVal(&conn, t, "amount", "10.00");
    // Both a failed send and a return code other than 1 stop the loop, so a failing connection
    // cannot produce a throughput figure.
    if (!K_TransSend(&conn, t) || K_ReturnCode(&conn, t) != 1) {
      state.SkipWithError("transaction failed");
      break;
    }
    // Each transaction is deleted once its answer is checked, so only one is live at a time.
    K_DeleteTrans(&conn, t);
  }
  // kIsRate divides the iteration count by the measured time, which turns 10,000 iterations into
  // transactions per second.
  state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  K_DestroyConn(&conn);
  K_DestroyEngine();
}

// The floor: the same request and answer with nothing but the socket.
void raw_loop(benchmark::State &state, bool tls) {
  auto peer = make_peer(tls);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(peer->port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  // Disables Nagle's algorithm so each small frame is sent at once and is not held back waiting to
  // be combined with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    state.SkipWithError("connect failed");
    return;
  }
  SSL_CTX *ctx = nullptr;
  SSL *ssl = nullptr;
  if (tls) {
    ctx = SSL_CTX_new(TLS_client_method());
    ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) != 1) {
      state.SkipWithError("handshake failed");
      return;
    }
  }
  const std::string body = "action=SALE\r\namount=10.00\r\n";
  unsigned long long id = 0;
  char buf[1024];
  for (auto _ : state) {
    // Frame layout: an STX byte, a rising id, an FS separator, the key=value body, then ETX. With
    // id 0 this is "\x02" "0" "\x1c" "action=SALE\r\namount=10.00\r\n" "\x03".
    std::string f(1, '\x02');
    f += std::to_string(id++);
    f += '\x1c';
    f += body;
    f += '\x03';
    if (tls) SSL_write(ssl, f.data(), static_cast<int>(f.size()));
    else (void)!write(fd, f.data(), f.size());
    for (;;) {
      long n = tls ? SSL_read(ssl, buf, sizeof buf) : read(fd, buf, sizeof buf);
      // SkipWithError makes the outer state loop stop at its next check; this break only leaves
      // the read loop.
      if (n <= 0) {
        state.SkipWithError("read failed");
        break;
      }
      // One answer is counted as done when a read ends with the ETX byte.
      if (buf[n - 1] == '\x03') break;
    }
  }
  state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (ssl) SSL_free(ssl);
  if (ctx) SSL_CTX_free(ctx);
  close(fd);
}

void BM_LibraryTcp(benchmark::State &s) { library_loop(s, false); }
void BM_RawTcp(benchmark::State &s) { raw_loop(s, false); }
void BM_LibraryTls(benchmark::State &s) { library_loop(s, true); }
void BM_RawTls(benchmark::State &s) { raw_loop(s, true); }

}  // namespace

// Each raw run is registered before the matching library run. Real time is reported because most
// of each transaction is spent waiting on the socket, which CPU time does not count.
BENCHMARK(BM_RawTcp)->Iterations(kTransactions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibraryTcp)->Iterations(kTransactions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawTls)->Iterations(kTransactions)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibraryTls)->Iterations(kTransactions)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
