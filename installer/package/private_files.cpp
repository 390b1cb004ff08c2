#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/copy_bytes.h"
#include "platform/file_safety.h"
#include "platform/unique_fd.h"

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
  struct stat st {};
  if (fstat(in.get(), &st) != 0 || copy_bytes(in.get(), out.get(), st.st_size)) {
    unlink(dst.c_str());
    return false;
  }
  if (close(out.release()) != 0) {
    unlink(dst.c_str());
    return false;
  }
  return true;
}

}  // namespace korvane::pkg
