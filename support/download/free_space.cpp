/*
 * Reports the space an unprivileged writer has left, using statvfs or fstatvfs. It also builds a
 * message when a needed size does not fit.
 */
#include "support/download/free_space.h"

#include <sys/statvfs.h>

#include <climits>

namespace korvane::download {

namespace {

long long available_bytes(const struct statvfs &fs) {
  // f_bavail counts fragments, so f_frsize is the unit. f_bsize is used only when f_frsize is
  // zero.
  const unsigned long long size = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // Overflow clamps to LLONG_MAX. For example, with a 4096-byte unit, any f_bavail above
  // LLONG_MAX/4096 yields LLONG_MAX.
  if (size != 0 && fs.f_bavail > static_cast<unsigned long long>(LLONG_MAX) / size) return LLONG_MAX;
  return static_cast<long long>(fs.f_bavail * size);
}

}  // namespace

std::optional<long long> free_bytes(const std::string &folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return available_bytes(fs);
}

std::optional<long long> free_bytes(int fd) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
  return available_bytes(fs);
}

std::optional<std::string> no_room_for(const std::string &folder, long long needed) {
  const std::optional<long long> free = free_bytes(folder);
  // A need of zero or less, unknown space, or enough space all give no message.
  if (needed <= 0 || !free || *free >= needed) return std::nullopt;
  return "not enough free space in " + folder + ": " + std::to_string(needed) + " bytes needed, " +
         std::to_string(*free) + " bytes free";
}

}  // namespace korvane::download
