// One download with zuvuv_get_file into a folder, a file of that name there
// removed first (else it would be resumed): a whole command, for timing one
// build's download client against another's in interleaved pairs, with the
// bodies of body_server.py. Usage: bench_fetch_file URL FOLDER
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zuvuv.h"

int main(int argc, char **argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: %s URL FOLDER\n", argv[0]), 2;
  const std::string url = argv[1];
  ::unlink((std::string(argv[2]) + "/" + url.substr(url.rfind('/') + 1)).c_str());
  char err[512] = "";
  if (zuvuv_get_file(nullptr, argv[1], argv[2], "bench", nullptr, err, sizeof err) == 1) return 0;
  std::fprintf(stderr, "%s\n", err);
  return 1;
}
