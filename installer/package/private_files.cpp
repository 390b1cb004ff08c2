#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/unique_fd.h"

namespace korvane::pkg {
namespace {

bool write_all(int fd, const char *data, std::size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    len -= std::size_t(n);
  }
  return true;
}

}  // namespace

bool ensure_private_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool copy_to_new_file(const std::string &src, const std::string &dst) {
  UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  return copy_to_new_file(in.get(), dst);
}

bool copy_to_new_file(int in, const std::string &dst) {
  // Written beside it and linked into place: a run killed during the copy
  // leaves no part of a file under the name (a later run takes a backup found
  // there as whole), and an existing file is never replaced.
  std::string temporary = dst + ".XXXXXX";
  UniqueFd out(mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) return false;
  struct Unlink {
    const std::string &path;
    ~Unlink() { unlink(path.c_str()); }
  } unlink_temporary{temporary};
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (!write_all(out.get(), buffer.data(), std::size_t(n))) return false;
  }
  if (fsync(out.get()) != 0 || close(out.release()) != 0) return false;
  return link(temporary.c_str(), dst.c_str()) == 0;
}

}  // namespace korvane::pkg
