#include "support/download/free_space.h"

#include <sys/statvfs.h>

#include <climits>

namespace korvane::download {

std::optional<long long> free_bytes(const std::string &folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  const unsigned long long size = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  if (size != 0 && fs.f_bavail > static_cast<unsigned long long>(LLONG_MAX) / size) return LLONG_MAX;
  return static_cast<long long>(fs.f_bavail * size);
}

}  // namespace korvane::download
