// The three-way merge of configuration files: the input holds the three
// files, separated by NUL bytes.
#include <cstdlib>
#include <string>

#include "config_merger.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string all(reinterpret_cast<const char *>(data), size);
  std::string parts[3];
  std::size_t start = 0;
  // The first two parts end at a NUL and the third takes the rest, NULs included: "a\0b\0c\0d"
  // gives "a", "b" and "c\0d"; with fewer NULs the later parts are empty, so "a" gives "a", "" and
  // "".
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? all.find('\0', start) : all.size();
    parts[i] = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? all.size() : end + 1;
  }
  const char *names[3] = {"orig.conf", "old.conf", "new.conf"};
  std::string paths[3];
  for (int i = 0; i < 3; ++i)
    paths[i] = fuzz::write_input(names[i], reinterpret_cast<const uint8_t *>(parts[i].data()), parts[i].size());
  char err[256];
  K_config_entry *merged = K_merge_configs(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), err, sizeof err);
  size_t len = 0;
  // Writing the merged entries runs the writer on merge output; the text is freed unread.
  std::free(K_config_write_str(&len, merged));
  K_config_free(merged);
  return 0;
}
