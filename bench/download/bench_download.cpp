// Downloads a generated 1 GiB file from a local nginx over HTTP and HTTPS,
// directly and through squid, with zuvuv_get_file and with `curl -o`, in the
// same run; prints throughput ratios, CPU seconds per GiB and peak memory
// (each run in a child, in BENCH_ROUNDS interleaved pairs, default 5: median
// throughput and the median and range of the per-pair ratios). BENCH_ONLY=text
// keeps the paths whose name holds the text.
//
// Our cipher list offers only CBC+SHA1 suites for TLS 1.2, the newest that
// nginx 1.22 speaks by default, while curl gets AES-GCM: the "same cipher" row
// forces curl onto the suite we negotiate, and the "tls1.3" row uses an nginx
// that also speaks TLS 1.3, where both get AES-GCM.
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
#include <vector>

#include "tests/fixtures/servers.h"
#include "zuvuv.h"

using namespace korvane::test;

namespace {

struct Run {
  double seconds;
  double cpu;
  long peak_kib;
};

Run in_child(const std::function<int()> &body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "run failed (status %d)\n", status);
  const double cpu =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (getenv("BENCH_CPU")) std::fprintf(stderr, "  wall %.2fs cpu %.2fs\n", seconds, cpu);
  return {seconds, cpu, usage.ru_maxrss};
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
  auto squid = start_squid(squid_dir, {false, false, "", "", ca.server_cert, ca.server_key, ca.ca_cert});
  if (!nginx.server || !nginx13.server || !squid.server)
    return std::fprintf(stderr, "%s %s %s\n", nginx.why.c_str(), nginx13.why.c_str(), squid.why.c_str()), 1;

  const std::string http = "http://127.0.0.1:" + std::to_string(nginx.server->port()) + "/big.bin";
  const std::string https = "https://localhost:" + std::to_string(nginx.server->tls_port()) + "/big.bin";
  const std::string https13 = "https://localhost:" + std::to_string(nginx13.server->tls_port()) + "/big.bin";
  const std::string squid_http = "http://127.0.0.1:" + std::to_string(squid.server->port());
  const std::string squid_tls = "https://localhost:" + std::to_string(squid.server->tls_port());
  const std::string target = out.file("big.bin");

  // The test certificate has an EC key: ECDHE-ECDSA-AES256-SHA is what our
  // list picks from TLS 1.2 servers.
  const std::vector<std::string> same_cipher{"--ciphers", "ECDHE-ECDSA-AES256-SHA", "--tls-max", "1.2"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> via_squid_tls{"--proxy", squid_tls, "--proxy-cacert", ca.ca_cert};
  struct Path { const char *name; std::string url; int proxy_type; std::string proxy_host; int proxy_port;
                std::vector<std::string> curl_args; std::string curl_url = ""; } paths[] = {
      {"http direct", http, 0, "", 0, {}},
      {"https direct", https, 0, "", 0, {}},
      {"https same cipher", https, 0, "", 0, same_cipher},
      {"https tls1.3", https13, 0, "", 0, {}},
      {"http via squid", http, 1, "127.0.0.1", squid.server->port(), {"-x", squid_http}},
      {"https via squid", https, 1, "localhost", squid.server->tls_port(), via_squid_tls},
      // curl tunnels HTTPS through the proxy with CONNECT, squid only relaying
      // bytes; we send the proxy a GET for the https URL and squid fetches it
      // itself. This row has curl ask the same way, so squid does equal work.
      {"https squid GET", https, 1, "localhost", squid.server->tls_port(),
       join(via_squid_tls, {"--request-target", https}), "http" + https.substr(5)},
  };
  const char *only = getenv("BENCH_ONLY");
  const int rounds = getenv("BENCH_ROUNDS") ? std::max(1, std::atoi(getenv("BENCH_ROUNDS"))) : 5;
  std::printf("%-17s %10s %10s %6s %11s %11s %11s %10s %10s\n", "path", "zuvuv MB/s", "curl MB/s", "ratio",
              "range", "zuvuv cpu/G", "curl cpu/G", "zuvuv KiB", "curl KiB");
  for (const auto &p : paths) {
    if (only && !std::strstr(p.name, only)) continue;
    // Interleaved pairs (the order swaps each round, so neither tool always
    // runs second on a warm cache): medians, and the range of the ratios.
    std::vector<double> our_secs, their_secs, ratios;
    Run ours{0, 1e9, 0}, theirs{0, 1e9, 0};
    const auto run_ours = [&] {
      unlink(target.c_str());
      sync();
      const Run o = in_child([&] {
        zuvuv_proxy_t proxy = nullptr;
        if (p.proxy_type) {
          proxy = zuvuv_proxy_new();
          zuvuv_proxy_host(proxy, p.proxy_host.c_str(), p.proxy_port, p.proxy_type);
        }
        char err[256] = "";
        const int ok = zuvuv_get_file(proxy, p.url.c_str(), out.path().c_str(), "bench", nullptr, err, sizeof err);
        if (!ok) std::fprintf(stderr, "%s: %s\n", p.name, err);
        return ok ? 0 : 1;
      });
      check_size(target, size, "zuvuv");
      our_secs.push_back(o.seconds);
      ours.cpu = std::min(ours.cpu, o.cpu);
      ours.peak_kib = std::max(ours.peak_kib, o.peak_kib);
    };
    const auto run_curl = [&] {
      unlink(target.c_str());
      sync();
      std::vector<std::string> args{"/usr/bin/curl", "-s", "--fail", "-o", target, "--cacert", ca.ca_cert};
      args.insert(args.end(), p.curl_args.begin(), p.curl_args.end());
      args.push_back(p.curl_url.empty() ? p.url : p.curl_url);
      const Run t = curl(args);
      check_size(target, size, "curl");
      their_secs.push_back(t.seconds);
      theirs.cpu = std::min(theirs.cpu, t.cpu);
      theirs.peak_kib = std::max(theirs.peak_kib, t.peak_kib);
    };
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        run_ours();
        run_curl();
      } else {
        run_curl();
        run_ours();
      }
      ratios.push_back(their_secs.back() / our_secs.back());
    }
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    ours.seconds = median(our_secs);
    theirs.seconds = median(their_secs);
    const double ratio = median(ratios);
    const double ratio_low = *std::min_element(ratios.begin(), ratios.end());
    const double ratio_high = *std::max_element(ratios.begin(), ratios.end());
    const double mb = static_cast<double>(size) / 1e6;
    const double gib = static_cast<double>(size) / (1LL << 30);
    std::printf("%-17s %10.1f %10.1f %6.2f %5.2f-%-5.2f %11.2f %11.2f %10ld %10ld\n", p.name, mb / ours.seconds,
                mb / theirs.seconds, ratio, ratio_low, ratio_high, ours.cpu / gib, theirs.cpu / gib, ours.peak_kib,
                theirs.peak_kib);
    std::fflush(stdout);
  }
  unlink(target.c_str());
  return 0;
}
