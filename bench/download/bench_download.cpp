// Downloads a generated file (1 GiB by default) from a local nginx over HTTP
// and HTTPS, directly and through squid, with zuvuv_get_file and with
// `curl -o`, in interleaved pairs (the order flips every pair, each run in a
// child process); prints per path the median throughputs, the median of the
// per-pair ratios (curl's time over ours: above 1 we are faster) with their
// range, CPU seconds per GiB and peak memory. BENCH_PAIRS (default 5) sets the
// pairs, BENCH_ONLY=text keeps the paths whose name holds the text.
//
// Our cipher list offers only CBC+SHA1 suites for TLS 1.2, the newest that
// nginx 1.22 speaks by default, while curl gets AES-GCM: the "same cipher" row
// forces curl onto the suite we negotiate, and the "tls1.3" row uses an nginx
// that also speaks TLS 1.3, where both get AES-GCM. Through squid both tools
// tunnel HTTPS with CONNECT to the TLS 1.3 nginx, squid only relaying bytes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/child_run.h"
#include "tests/fixtures/servers.h"
#include "zuvuv.h"

using namespace korvane::test;

namespace {

using Run = bench::ChildRun;

Run in_child(const std::function<int()> &body) {
  const Run r = bench::in_child(body);
  if (getenv("BENCH_CPU")) std::fprintf(stderr, "  wall %.2fs cpu %.2fs\n", r.seconds, r.cpu);
  return r;
}

Run curl(const std::vector<std::string> &args) {
  return in_child([&] {
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return 127;
  });
}

// A run that ended early or fetched an error page would flatter its figure.
void check_size(const std::string &path, long long size, const char *who) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size != size)
    std::fprintf(stderr, "%s: %s has %lld bytes, not %lld\n", who, path.c_str(), static_cast<long long>(st.st_size), size);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  const long long size = argc > 1 ? std::atoll(argv[1]) : (1LL << 30);
  TempDir www, certs, nginx_dir, squid_dir, out;  // TMPDIR=/dev/shm keeps the disk out of the figures
  std::string why;
  const TestCa ca = make_test_ca(certs, why);
  if (ca.ca_cert.empty()) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
  setenv("SSL_CERT_FILE", ca.ca_cert.c_str(), 1);
  {  // sparse: the bytes cost nothing to make
    const int fd = open(www.file("big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) return 1;
    close(fd);
  }
  auto nginx = start_nginx(nginx_dir, {www.path(), "", ca.server_cert, ca.server_key});
  // nginx 1.22 speaks TLS 1.3 only when told to; there the cipher list does
  // not apply and both tools get AES-GCM.
  TempDir nginx13_dir;
  auto nginx13 = start_nginx(nginx13_dir, {www.path(), "  ssl_protocols TLSv1.2 TLSv1.3;", ca.server_cert, ca.server_key});
  auto squid = start_squid(squid_dir, {});
  if (!nginx.server || !nginx13.server || !squid.server)
    return std::fprintf(stderr, "%s %s %s\n", nginx.why.c_str(), nginx13.why.c_str(), squid.why.c_str()), 1;

  const std::string http = "http://127.0.0.1:" + std::to_string(nginx.server->port()) + "/big.bin";
  const std::string https = "https://localhost:" + std::to_string(nginx.server->tls_port()) + "/big.bin";
  const std::string https13 = "https://localhost:" + std::to_string(nginx13.server->tls_port()) + "/big.bin";
  const std::string squid_http = "http://127.0.0.1:" + std::to_string(squid.server->port());
  const std::string target = out.file("big.bin");

  // The test certificate has an EC key: ECDHE-ECDSA-AES256-SHA is what our
  // list picks from TLS 1.2 servers.
  const std::vector<std::string> same_cipher{"--ciphers", "ECDHE-ECDSA-AES256-SHA", "--tls-max", "1.2"};
  struct Path { const char *name; std::string url; int proxy_type; int proxy_port;
                std::vector<std::string> curl_args; } paths[] = {
      {"http direct", http, 0, 0, {}},
      {"https direct", https, 0, 0, {}},
      {"https same cipher", https, 0, 0, same_cipher},
      {"https tls1.3", https13, 0, 0, {}},
      {"http via squid", http, 1, squid.server->port(), {"-x", squid_http}},
      {"https via squid", https13, 1, squid.server->port(), {"-x", squid_http}},
  };
  const char *only = getenv("BENCH_ONLY");
  const int pairs = getenv("BENCH_PAIRS") ? std::max(1, std::atoi(getenv("BENCH_PAIRS"))) : 5;
  std::printf("%-17s %10s %10s %6s %13s %11s %11s %10s %10s\n", "path", "zuvuv MB/s", "curl MB/s", "ratio",
              "ratio range", "zuvuv cpu/G", "curl cpu/G", "zuvuv KiB", "curl KiB");
  const double mb = static_cast<double>(size) / 1e6;
  const double gib = static_cast<double>(size) / (1LL << 30);
  for (const auto &p : paths) {
    if (only && !std::strstr(p.name, only)) continue;
    const auto ours = [&] {
      unlink(target.c_str());
      sync();  // neither run pays for the other's dirty pages
      const Run r = in_child([&] {
        zuvuv_proxy_t proxy = nullptr;
        if (p.proxy_type) {
          proxy = zuvuv_proxy_new();
          zuvuv_proxy_host(proxy, "127.0.0.1", p.proxy_port, p.proxy_type);
        }
        char err[256] = "";
        const int ok = zuvuv_get_file(proxy, p.url.c_str(), out.path().c_str(), "bench", nullptr, err, sizeof err);
        if (!ok) std::fprintf(stderr, "%s: %s\n", p.name, err);
        return ok ? 0 : 1;
      });
      check_size(target, size, "zuvuv");
      return r;
    };
    const auto theirs = [&] {
      unlink(target.c_str());
      sync();  // neither run pays for the other's dirty pages
      std::vector<std::string> args{"/usr/bin/curl", "-s", "--fail", "-o", target, "--cacert", ca.ca_cert};
      args.insert(args.end(), p.curl_args.begin(), p.curl_args.end());
      args.push_back(p.url);
      const Run r = curl(args);
      check_size(target, size, "curl");
      return r;
    };
    std::vector<double> ratios, our_mbs, their_mbs, our_cpu, their_cpu;
    long our_peak = 0, their_peak = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      Run o, t;
      if (pair % 2 == 0) {
        o = ours();
        t = theirs();
      } else {
        t = theirs();
        o = ours();
      }
      ratios.push_back(t.seconds / o.seconds);
      our_mbs.push_back(mb / o.seconds);
      their_mbs.push_back(mb / t.seconds);
      our_cpu.push_back(o.cpu / gib);
      their_cpu.push_back(t.cpu / gib);
      our_peak = std::max(our_peak, o.peak_kib);
      their_peak = std::max(their_peak, t.peak_kib);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char range[32];
    std::snprintf(range, sizeof range, "%.2f-%.2f", *low, *high);
    std::printf("%-17s %10.1f %10.1f %6.2f %13s %11.2f %11.2f %10ld %10ld\n", p.name, median(our_mbs),
                median(their_mbs), median(ratios), range, median(our_cpu), median(their_cpu), our_peak, their_peak);
    std::fflush(stdout);
  }
  unlink(target.c_str());
  return 0;
}
