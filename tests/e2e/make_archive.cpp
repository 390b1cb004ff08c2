// Packs a folder into an archive with its MD5 sum file, for the demo and the
// end-to-end tests' products: make_archive ARCHIVE FOLDER
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer_archives.h"
#include "radiv.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE FOLDER\n", argv[0]);
    return 2;
  }
  char *archive = realpath(".", nullptr);
  std::string path = argv[1][0] == '/' ? argv[1] : std::string(archive) + "/" + argv[1];
  std::free(archive);
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  char *const inputs[] = {const_cast<char *>("."), nullptr};
  char err[256] = "";
  if (!radiv_create_archive(path.c_str(), 1, inputs, 0, nullptr, err, sizeof err)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), err);
    return 1;
  }
  const std::string sum = path + ".md5";
  if (!i_create_md5sum(path.c_str(), sum.c_str())) {
    std::fprintf(stderr, "%s: unable to write the sum file\n", sum.c_str());
    return 1;
  }
  return 0;
}
