// Harness helpers: the fuzz input as a file in a private folder, for parsers
// that read from a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fuzz {

// One private folder per process, made on first use below $TMPDIR (the
// run's own folder when fuzz/run.sh starts it), else /tmp.
inline const std::string &work_dir() {
  static const std::string dir = [] {
    const char *base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/korvane-fuzz-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return dir;
}

inline std::string write_input(const std::string &name, const uint8_t *data, std::size_t size) {
  const std::string path = work_dir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                               static_cast<std::streamsize>(size));
  return path;
}

}  // namespace fuzz
