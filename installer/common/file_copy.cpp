// Copying one file to another.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "installer/common/boundary_log.h"
#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "platform/copy_bytes.h"
#include "platform/unique_fd.h"

namespace korvane {
namespace {

void make_parents(const std::string &target) {
  if (size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0)
    i_mkdir(target.substr(0, slash).c_str());
}

bool read_fault(const char *src, const std::string &message, std::string &reason) {
  i_debuglog("%s(): unable to read %s: %s\r\n", kCommonSource, src, message.c_str());
  reason = message;
  return false;
}

bool write_fault(const char *dst, const std::string &message, std::string &reason) {
  i_debuglog("%s(): unable to write %s: %s\r\n", kCommonSource, dst, message.c_str());
  reason = message;
  return false;
}

}  // namespace

bool copy_file(const char *src, const char *dst, std::string &reason) {
  const std::string target(dst);
  std::string message;
  UniqueFd in(open_input_file(fix_path(src), message));
  struct stat in_st;
  if (!in || ::fstat(in.get(), &in_st) != 0) {
    if (in) message = std::strerror(errno);
    // The parents are made whether or not the source can be read.
    make_parents(target);
    return read_fault(src, message, reason);
  }
  // The parents usually exist already (a package's files share folders), so
  // they are made only when the open says one is missing.
  UniqueFd out(::open(dst, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!out && errno == ENOENT) {
    make_parents(target);
    out = UniqueFd(::open(dst, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  struct stat out_st;
  if (!out || ::fstat(out.get(), &out_st) != 0) return write_fault(dst, std::strerror(errno), reason);
  // A file copied onto itself already holds its contents; truncating it
  // first would lose them.
  if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return true;
  // Truncated only now, for the check above; devices and pipes are not
  // truncated, as with O_TRUNC.
  if (S_ISREG(out_st.st_mode) && out_st.st_size > 0 && ::ftruncate(out.get(), 0) != 0)
    return write_fault(dst, std::strerror(errno), reason);
  if (auto fault = copy_bytes(in.get(), out.get(), in_st.st_size))
    return fault->reading ? read_fault(src, fault->message, reason) : write_fault(dst, fault->message, reason);
  // A deferred write error (full disk on a network file system) shows at close.
  if (::close(out.release()) != 0) return write_fault(dst, std::strerror(errno), reason);
  return true;
}

}  // namespace korvane

extern "C" int i_copy_file(const char *src, const char *dst) {
  if (!src || !dst) return 0;
  return korvane::at_c_boundary(0, [&]() -> int {
    std::string reason;
    return korvane::copy_file(src, dst, reason) ? 1 : 0;
  }, korvane::log_reason("i_copy_file"));
}
