#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file_safety.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane::pkg {
bool ensure_private_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return check_path(path, {FileKind::kDirectory, FileOwner::kUs, true}) == SafetyFault::kNone;
}

bool copy_to_new_file(const std::string &src, const std::string &dst) {
  UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  UniqueFd out(open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      unlink(dst.c_str());
      return false;
    }
    if (n == 0) break;
    if (!write_all(out.get(), buffer.data(), std::size_t(n))) {
      unlink(dst.c_str());
      return false;
    }
  }
  if (close(out.release()) != 0) {
    unlink(dst.c_str());
    return false;
  }
  return true;
}

}  // namespace korvane::pkg
