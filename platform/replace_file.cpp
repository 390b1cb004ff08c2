/*
 * Replaces a file's contents through a sibling temporary file. That file takes the old owner and
 * mode, is written and synced, and is then renamed over the target. TempFile removes it on any
 * earlier return.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/path_parts.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane {
namespace {


// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string name) : name_(std::move(name)) {}
  ~TempFile() {
    if (!kept_) ::unlink(name_.c_str());
  }
  void keep() { kept_ = true; }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

 private:
  std::string name_;
  bool kept_ = false;
};

}  // namespace

bool replace_file_contents(const std::string &path, std::string_view data, std::string &err) {
  auto fail = [&err] {
    err = std::strerror(errno);
    return false;
  };
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) return fail();

  const std::string folder = folder_of(path);
  // The temporary file sits in the target's folder, so the rename stays on one file system:
  // "/etc/a.xml" gives "/etc/a.xml.XXXXXX".
  std::string pattern = path + ".XXXXXX";
  // mkostemp rewrites the X's in place, so it needs a writable, NUL-ended buffer, which then holds
  // the real name.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));  // created 0600
  if (!fd) return fail();
  TempFile temp(name.data());

  if (existed) {
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
      return fail();
    // This comes after fchown, since a change of owner can clear the set-id bits; 07777 keeps the
    // permission, set-id and sticky bits.
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail();
  }
  if (!write_all(fd.get(), data) || ::fsync(fd.get()) != 0) return fail();
  // The result of close is checked too, as some file systems report write errors only there.
  if (::close(fd.release()) != 0) return fail();
  if (::rename(name.data(), path.c_str()) != 0) return fail();
  // From here the name belongs to the new file, so the destructor must not unlink it.
  temp.keep();

  // The rename itself must reach the disk too.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return true;
}

}  // namespace korvane
