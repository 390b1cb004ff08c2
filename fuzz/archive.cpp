// Archives from a mirror: the reader (compressed and plain) and extraction.
// The first byte picks the form; the rest is the file.
#include <string>

#include "fuzz_files.h"
#include "radiv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int form = data[0] % 3;
  const std::string path = fuzz::write_input("a.marc", data + 1, size - 1);
  char err[256];
  if (form < 2) {
    radiv_t *r = radiv_open(path.c_str(), form == 0 ? 5 : 1, nullptr, err, sizeof err);
    for (int i = 0; r && i < radiv_get_num_files(r); ++i) {
      radiv_get_filename(r, i);
      radiv_get_len(r, i);
    }
    if (r) radiv_close(r, err, sizeof err);
  } else {
    const std::string target = fuzz::work_dir() + "/t";
    radiv_extract_archive(path.c_str(), 1, target.c_str(), 0, 1, nullptr, err, sizeof err);
    std::string cmd = "rm -rf '" + target + "'";
    if (std::system(cmd.c_str()) != 0) return 0;
  }
  return 0;
}
