// Fetches and verifies one archive (512 MiB by default) from a local nginx
// with i_combined_download_radiv, the mirror query answered by the test peer,
// against `curl -o` followed by `md5sum` of the same file, in interleaved
// pairs (BENCH_PAIRS, default 5; the order alternates). Prints each pair's
// throughput ratio (ours / theirs), the median and range, and the peak memory
// of each side; a second, 16 times smaller archive shows whether our peak
// grows with the archive. Run with TMPDIR=/dev/shm to keep the disk out.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "i_license_list.h"
#include "installer_archives.h"
#include "bench/common/child_run.h"
#include "korvane_client.h"
#include "payment_peer.h"
#include "tests/fixtures/servers.h"

using namespace korvane::test;

namespace {

using Run = bench::ChildRun;
using bench::in_child;

Run command(std::vector<std::string> args) {
  return in_child([&] {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (args[0] == "/usr/bin/md5sum") {  // keep its line off the report
      FILE *null = std::fopen("/dev/null", "w");
      if (null) dup2(fileno(null), 1);
    }
    execv(argv[0], argv.data());
    return 127;
  });
}

void write_pattern(const std::string &path, long long size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (long long left = size; left > 0; left -= static_cast<long long>(block.size())) {
    block[0]++;  // no two blocks alike
    out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
  }
}

struct Side {
  std::vector<double> seconds;
  long peak_kib = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Bench {
 public:
  Bench(const std::string &www, const std::string &out, int nginx_port)
      : www_(www), out_(out), port_(nginx_port) {}

  Run ours(const std::string &name) {
    std::filesystem::remove_all(out_ + "/radiv");
    // Read by the peer's thread in this process when the child asks.
    setenv("KORVANE_BENCH_FILE", name.c_str(), 1);
    return in_child([&] {
      i_license_list row{};
      row.id = 5;
      row.compname = const_cast<char *>("bench");
      char *path = nullptr;
      char err[256] = "";
      if (!i_combined_download_radiv(1, "bench@example.org", "pw", nullptr, &row, 0, 1, 2, 3, &path, err,
                                     sizeof err)) {
        std::fprintf(stderr, "ours: %s\n", err);
        return 1;
      }
      std::free(path);
      return 0;
    });
  }

  Run theirs(const std::string &name) {
    const std::string file = out_ + "/curl/" + name;
    std::filesystem::create_directories(out_ + "/curl");
    std::filesystem::remove(file);
    Run get = command({"/usr/bin/curl", "-s", "-o", file, url(name)});
    Run sum = command({"/usr/bin/md5sum", file});
    Run both;
    both.seconds = get.seconds + sum.seconds;
    both.peak_kib = std::max(get.peak_kib, sum.peak_kib);
    both.ok = get.ok && sum.ok;
    return both;
  }

  std::string url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  std::string www_, out_;
  int port_;
};

}  // namespace

int main(int argc, char **argv) {
  const long long size = argc > 1 ? std::atoll(argv[1]) : (512LL << 20);
  const int pairs = getenv("BENCH_PAIRS") ? std::atoi(getenv("BENCH_PAIRS")) : 5;
  TempDir www, nginx_dir, out, pki_dir;
  const auto pki = korvane::peer::make_test_pki(pki_dir.path());
  setenv("SSL_CERT_FILE", pki.ca_file.c_str(), 1);
  setenv("KORVANE_ROOT", out.path().c_str(), 1);
  setenv("TEMP", out.path().c_str(), 1);
  std::filesystem::create_directories(out.path() + "/etc/korvane");
  std::ofstream(out.path() + "/etc/korvane/installer.xml")
      << "<Installer><RadivPath>" << out.path() << "/radiv</RadivPath></Installer>";

  const std::string big = "big.marc", small = "small.marc";
  write_pattern(www.file(big), size);
  write_pattern(www.file(small), size / 16);
  for (const auto &name : {big, small})
    if (!i_create_md5sum(www.file(name).c_str(), (www.file(name) + ".md5").c_str()))
      return std::fprintf(stderr, "cannot write the sum of %s\n", name.c_str()), 1;

  auto nginx = start_nginx(nginx_dir, {www.path(), "", "", ""});
  if (!nginx.server) return std::fprintf(stderr, "nginx: %s\n", nginx.why.c_str()), 1;
  Bench bench(www.path(), out.path(), nginx.server->port());

  korvane::peer::Options o;
  o.tls = true;
  o.cert_file = pki.cert_file;
  o.key_file = pki.key_file;
  // The child names the archive it wants through the environment; the peer
  // answers every mirror query with that file's URL.
  o.script.respond = [&](const korvane::peer::Request &) {
    const char *name = getenv("KORVANE_BENCH_FILE");
    return "code=SUCCESS\r\nurl=" + bench.url(name ? name : big) + "\r\n";
  };
  korvane::peer::PaymentPeer peer(std::move(o));
  setenv("KORVANE_ACCOUNT_SERVER", ("localhost:" + std::to_string(peer.port())).c_str(), 1);
  K_InitEngine(nullptr);

  Side us, them;
  std::vector<double> ratios;
  for (int i = 0; i < pairs; ++i) {
    Run a, b;
    if (i % 2 == 0) {
      a = bench.ours(big);
      b = bench.theirs(big);
    } else {
      b = bench.theirs(big);
      a = bench.ours(big);
    }
    if (!a.ok || !b.ok) return 1;
    us.seconds.push_back(a.seconds);
    them.seconds.push_back(b.seconds);
    us.peak_kib = std::max(us.peak_kib, a.peak_kib);
    them.peak_kib = std::max(them.peak_kib, b.peak_kib);
    ratios.push_back(b.seconds / a.seconds);
    std::printf("pair %d: ours %.3f s (%.0f MiB/s), curl+md5sum %.3f s (%.0f MiB/s), ratio %.3f\n", i + 1,
                a.seconds, size / 1048576.0 / a.seconds, b.seconds, size / 1048576.0 / b.seconds,
                ratios.back());
  }
  const Run small_run = bench.ours(small);
  std::printf("archive %lld bytes, %d interleaved pairs\n", size, pairs);
  std::printf("throughput ratio ours/theirs: median %.3f, range %.3f .. %.3f\n", median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("median seconds: ours %.3f, curl+md5sum %.3f\n", median(us.seconds), median(them.seconds));
  std::printf("peak memory: ours %ld KiB (archive of %lld bytes: %ld KiB), curl/md5sum %ld KiB\n", us.peak_kib,
              size / 16, small_run.peak_kib, them.peak_kib);
  K_DestroyEngine();
  return 0;
}
