// Downloads a generated 1 GiB file from a local nginx over HTTP and HTTPS,
// directly and through squid, with zuvuv_get_file and with `curl -o`, in the
// same run; prints throughput ratios and peak memory (each run in a child).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/servers.h"
#include "zuvuv.h"

using namespace korvane::test;

namespace {

struct Run {
  double seconds;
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
  if (getenv("BENCH_CPU"))
    std::fprintf(stderr, "  wall %.2fs cpu %.2fs\n", seconds,
                 usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
  return {seconds, usage.ru_maxrss};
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
  auto squid = start_squid(squid_dir, {false, false, "", "", ca.server_cert, ca.server_key, ca.ca_cert});
  if (!nginx.server || !squid.server) return std::fprintf(stderr, "%s %s\n", nginx.why.c_str(), squid.why.c_str()), 1;

  const std::string http = "http://127.0.0.1:" + std::to_string(nginx.server->port()) + "/big.bin";
  const std::string https = "https://localhost:" + std::to_string(nginx.server->tls_port()) + "/big.bin";
  const std::string squid_http = "http://127.0.0.1:" + std::to_string(squid.server->port());
  const std::string squid_tls = "https://localhost:" + std::to_string(squid.server->tls_port());
  const std::string target = out.file("big.bin");

  struct Path { const char *name; std::string url; int proxy_type; std::string proxy_host; int proxy_port;
                std::vector<std::string> curl_proxy; } paths[] = {
      {"http direct", http, 0, "", 0, {}},
      {"https direct", https, 0, "", 0, {}},
      {"http via squid", http, 1, "127.0.0.1", squid.server->port(), {"-x", squid_http}},
      {"https via squid", https, 1, "localhost", squid.server->tls_port(),
       {"--proxy", squid_tls, "--proxy-cacert", ca.ca_cert}},
  };
  std::printf("%-16s %10s %10s %7s %12s %12s\n", "path", "zuvuv MB/s", "curl MB/s", "ratio", "zuvuv KiB", "curl KiB");
  const int rounds = 3;  // best of three, alternating, so neither tool pays for the other's page cache
  for (const auto &p : paths) {
    Run ours{1e9, 0}, theirs{1e9, 0};
    for (int round = 0; round < rounds; ++round) {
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
    if (o.seconds < ours.seconds) ours = o;
    unlink(target.c_str());
    sync();
    std::vector<std::string> args{"/usr/bin/curl", "-s", "-o", target, "--cacert", ca.ca_cert};
    args.insert(args.end(), p.curl_proxy.begin(), p.curl_proxy.end());
    args.push_back(p.url);
    const Run t = curl(args);
    if (t.seconds < theirs.seconds) theirs = t;
    }
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%-16s %10.1f %10.1f %7.2f %12ld %12ld\n", p.name, mb / ours.seconds, mb / theirs.seconds,
                theirs.seconds / ours.seconds, ours.peak_kib, theirs.peak_kib);
  }
  unlink(target.c_str());
  return 0;
}
