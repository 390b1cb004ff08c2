#include "installer/package/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
  struct stat st {};
  if (fstat(in, &st) != 0 || copy_bytes(in, out.get(), st.st_size)) return false;
  if (fsync(out.get()) != 0 || close(out.release()) != 0) return false;
  return link(temporary.c_str(), dst.c_str()) == 0;
}

}  // namespace korvane::pkg
