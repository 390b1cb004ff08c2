// 10,000 small transactions through the client objects against 10,000
// through the K_ functions they stand on, on one connection to the local test
// peer (the functions use the KConn's own handle), over TCP and TLS. Both
// poll the connection the same way (no waits) and read the answer's code.
// The two alternate in blocks of 100 transactions, so that a change in the
// machine's load falls on both; each pair of 10,000 + 10,000 gives one ratio,
// and the program prints every pair and the median and range of the ratios.
//   bench_client_objects [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client_objects.hpp"
#include "korvane_client.h"
#include "payment_peer.h"

namespace {

constexpr int kTransactions = 10000;
constexpr int kBlock = 100;

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

bool through_functions(K_CONN *c) {
  const unsigned long t = K_TransNew(c);
  K_TransKeyVal(c, t, "action", "SALE");
  K_TransKeyVal(c, t, "amount", "10.00");
  K_TransSend(c, t);
  while (K_CheckStatus(c, t) == 1)
    if (!K_Monitor(c)) return false;
  const char *code = K_ResponseParam(c, t, "code");
  const bool ok = code && std::strcmp(code, "SUCCESS") == 0;
  K_DeleteTrans(c, t);
  return ok;
}

bool through_objects(KConn &c) {
  KTrans *t = c.newTrans(0);
  t->setParam("action", "SALE");
  t->setParam("amount", "10.00");
  c.submitTrans();
  int left;
  while ((left = c.numTransPending()) > 0) {
  }
  KResult *r = left == 0 ? t->getResult() : nullptr;
  const bool ok = r && std::strcmp(r->getParam("code"), "SUCCESS") == 0;
  c.removeTrans(t);
  return ok;
}

// Times one block; false when a transaction fails.
template <typename Step>
bool timed_block(Seconds &total, Step step) {
  const auto start = Clock::now();
  for (int i = 0; i < kBlock; ++i)
    if (!step()) return false;
  total += Clock::now() - start;
  return true;
}

// One pair: the objects' rate over the functions' rate, or -1.
double pair_ratio(unsigned short port, bool tls, double &fn_rate, double &obj_rate) {
  KConn c;
  if (tls) c.setSSL("127.0.0.1", port, nullptr, nullptr, nullptr, 10);
  else c.setIP("127.0.0.1", port, 10);
  if (c.connect() != 0) {
    std::fprintf(stderr, "connect: %s\n", c.getError());
    return -1;
  }
  auto *handle = reinterpret_cast<K_CONN *>(&c);
  Seconds fn{0}, obj{0};
  for (int block = 0; block < kTransactions / kBlock; ++block) {
    const bool functions_first = block % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const bool ok = (side == 0) == functions_first
                          ? timed_block(fn, [&] { return through_functions(handle); })
                          : timed_block(obj, [&] { return through_objects(c); });
      if (!ok) return -1;
    }
  }
  fn_rate = kTransactions / fn.count();
  obj_rate = kTransactions / obj.count();
  return obj_rate / fn_rate;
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
    double f = 0, b = 0;
    const double r = pair_ratio(peer.port(), tls, f, b);
    if (r <= 0) {
      std::fprintf(stderr, "pair %d failed\n", i + 1);
      return 1;
    }
    fn.push_back(f);
    obj.push_back(b);
    ratio.push_back(r);
    std::printf("%s pair %2d: functions %8.0f tx/s  objects %8.0f tx/s  ratio %.3f\n", tls ? "TLS" : "TCP",
                i + 1, f, b, r);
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
