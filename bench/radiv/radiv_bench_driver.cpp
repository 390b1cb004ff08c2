// radiv_bench_driver create ARCHIVE DIR | extract ARCHIVE TARGET
// Runs one archive operation as the engine does (compressed, not verbose,
// strip mode 1) and prints the peak resident memory in KiB.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "radiv.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s create ARCHIVE DIR | extract ARCHIVE TARGET\n", argv[0]);
    return 2;
  }
  char err[1024] = "";
  int ok = 0;
  if (std::strcmp(argv[1], "create") == 0) {
    char *paths[] = {argv[3], nullptr};
    ok = radiv_create_archive(argv[2], 1, paths, 0, nullptr, err, sizeof err);
  } else {
    ok = radiv_extract_archive(argv[2], 1, argv[3], 0, 1, nullptr, err, sizeof err);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
  if (!ok) std::fprintf(stderr, "failed: %s\n", err);
  return ok ? 0 : 1;
}
