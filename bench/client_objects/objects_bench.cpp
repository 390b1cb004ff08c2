// 10,000 small transactions on one connection to the local test peer, through
// the client objects and through the K_ functions they stand on, over TCP and
// TLS. Both loops poll the connection the same way (no waits) and read the
// answer's code. The two run as interleaved pairs (their order alternating)
// in one process; the program prints each pair's rates and the median and
// range of the objects/functions ratio.
//   bench_client_objects [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client_objects.hpp"
#include "korvane_client.h"
#include "payment_peer.h"

namespace {

constexpr int kTransactions = 10000;

using Clock = std::chrono::steady_clock;

struct Connection {
  K_CONN c = nullptr;
  Connection() { K_InitConn(&c); }
  ~Connection() { K_DestroyConn(&c); }
};

// Transactions per second, or -1 when a transaction fails.
double functions_loop(unsigned short port, bool tls) {
  Connection conn;
  K_CONN &c = conn.c;
  if (tls) K_SetSSL(&c, "127.0.0.1", port);
  else K_SetIP(&c, "127.0.0.1", port);
  if (!K_Connect(&c)) {
    std::fprintf(stderr, "connect: %s\n", K_ConnectionError(&c));
    return -1;
  }
  const auto start = Clock::now();
  for (int i = 0; i < kTransactions; ++i) {
    const unsigned long t = K_TransNew(&c);
    K_TransKeyVal(&c, t, "action", "SALE");
    K_TransKeyVal(&c, t, "amount", "10.00");
    K_TransSend(&c, t);
    while (K_CheckStatus(&c, t) == 1)
      if (!K_Monitor(&c)) return -1;
    const char *code = K_ResponseParam(&c, t, "code");
    if (!code || std::strcmp(code, "SUCCESS") != 0) return -1;
    K_DeleteTrans(&c, t);
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  return kTransactions / took.count();
}

double objects_loop(unsigned short port, bool tls) {
  KConn c;
  if (tls) c.setSSL("127.0.0.1", port, nullptr, nullptr, nullptr, 10);
  else c.setIP("127.0.0.1", port, 10);
  if (c.connect() != 0) {
    std::fprintf(stderr, "connect: %s\n", c.getError());
    return -1;
  }
  const auto start = Clock::now();
  for (int i = 0; i < kTransactions; ++i) {
    KTrans *t = c.newTrans(0);
    t->setParam("action", "SALE");
    t->setParam("amount", "10.00");
    c.submitTrans();
    int left;
    while ((left = c.numTransPending()) > 0) {
    }
    if (left < 0) return -1;
    KResult *r = t->getResult();
    if (!r || std::strcmp(r->getParam("code"), "SUCCESS") != 0) return -1;
    c.removeTrans(t);
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  return kTransactions / took.count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int run(const korvane::peer::TestPki &pki, bool tls, int pairs) {
  korvane::peer::Options o;
  o.tls = tls;
  o.cert_file = pki.cert_file;
  o.key_file = pki.key_file;
  o.script.respond = [](const korvane::peer::Request &) { return std::string("code=SUCCESS\r\nauth=A1\r\n"); };
  korvane::peer::PaymentPeer peer(std::move(o));
  std::vector<double> fn, obj, ratio;
  for (int i = 0; i < pairs; ++i) {
    double f, b;
    if (i % 2 == 0) {
      f = functions_loop(peer.port(), tls);
      b = objects_loop(peer.port(), tls);
    } else {
      b = objects_loop(peer.port(), tls);
      f = functions_loop(peer.port(), tls);
    }
    if (f <= 0 || b <= 0) {
      std::fprintf(stderr, "pair %d failed\n", i + 1);
      return 1;
    }
    fn.push_back(f);
    obj.push_back(b);
    ratio.push_back(b / f);
    std::printf("%s pair %2d: functions %8.0f tx/s  objects %8.0f tx/s  ratio %.3f\n", tls ? "TLS" : "TCP",
                i + 1, f, b, b / f);
  }
  const auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
  std::printf("%s: functions median %.0f tx/s, objects median %.0f tx/s; objects/functions median %.3f "
              "(range %.3f-%.3f, %d pairs of %d transactions)\n",
              tls ? "TLS" : "TCP", median(fn), median(obj), median(ratio), *lo, *hi, pairs, kTransactions);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  char tmpl[] = "/tmp/kobjbench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const korvane::peer::TestPki pki = korvane::peer::make_test_pki(dir);
  K_InitEngine(nullptr);
  int status = run(pki, false, pairs);
  if (status == 0) status = run(pki, true, pairs);
  std::filesystem::remove_all(dir);
  return status;
}
