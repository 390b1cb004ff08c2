// Copying one file to another, streamed: package payloads run to many
// megabytes, so the data never sits in memory whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "installer/common/boundary_log.h"
#include "installer_common.h"
#include "installer/common/common_internal.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace korvane {
namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
// The most asked of copy_file_range at once; the kernel moves under 2 GiB a call.
constexpr off_t kRangeStep = off_t(1) << 30;

// Which side of a copy failed, and why.
struct CopyFault {
  bool reading;
  std::string message;
};

std::string short_text(const char *what, off_t done, off_t size) {
  return std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(size) + " bytes";
}

bool write_all(int fd, const char *data, size_t len, std::string &message) {
  size_t done = 0;
  if (korvane::write_all(fd, data, len, &done)) return true;
  message = errno != EIO ? std::string(std::strerror(errno)) : short_text("short write", off_t(done), off_t(len));
  return false;
}

// Copies exactly `size` bytes from the current position of `in` to that of
// `out`. The kernel copies every file, small ones too: that saves the
// buffer and the copies through user space, and large files are shared in
// place where the file system can. Whatever the kernel refuses (a
// device, a pipe, a full disk) goes on through read and write from where it
// stopped, so that a fault is told as a read or a write fault.
std::optional<CopyFault> copy_bytes(int in, int out, off_t size) {
  off_t done = 0;
  bool in_kernel = true;
  std::vector<char> buffer;
  while (done < size) {
    if (in_kernel) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(std::min(size - done, kRangeStep)), 0);
      if (n > 0) {
        done += n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      in_kernel = false;
      continue;
    }
    if (buffer.empty()) buffer.resize(size_t(std::min(size - done, off_t(kCopyBuffer))));
    ssize_t n = ::read(in, buffer.data(), size_t(std::min<off_t>(size - done, off_t(buffer.size()))));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CopyFault{true, std::strerror(errno)};
    if (n == 0) return CopyFault{true, short_text("short read", done, size)};
    std::string message;
    if (!write_all(out, buffer.data(), size_t(n), message)) return CopyFault{false, message};
    done += n;
  }
  return std::nullopt;
}

void make_parents(const std::string &target) {
  if (size_t slash = target.rfind('/'); slash != std::string::npos && slash > 0)
    i_mkdir(target.substr(0, slash).c_str());
}

int log_read_fault(const char *src, const std::string &message) {
  i_debuglog("%s(): unable to read %s: %s\r\n", kCommonSource, src, message.c_str());
  return 0;
}

int log_write_fault(const char *dst, const std::string &message) {
  i_debuglog("%s(): unable to write %s: %s\r\n", kCommonSource, dst, message.c_str());
  return 0;
}

int copy_file(const char *src, const char *dst) {
  const std::string target(dst);
  UniqueFd in(::open(fix_path(src).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat in_st;
  if (!in || ::fstat(in.get(), &in_st) != 0) {
    const std::string message = std::strerror(errno);
    // The parents are made whether or not the source can be read.
    make_parents(target);
    return log_read_fault(src, message);
  }
  // The parents usually exist already (a package's files share folders), so
  // they are made only when the open says one is missing.
  UniqueFd out(::open(dst, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!out && errno == ENOENT) {
    make_parents(target);
    out = UniqueFd(::open(dst, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  }
  struct stat out_st;
  if (!out || ::fstat(out.get(), &out_st) != 0) return log_write_fault(dst, std::strerror(errno));
  // A file copied onto itself already holds its contents; truncating it
  // first would lose them.
  if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return 1;
  // Truncated only now, for the check above; devices and pipes are not
  // truncated, as with O_TRUNC.
  if (S_ISREG(out_st.st_mode) && out_st.st_size > 0 && ::ftruncate(out.get(), 0) != 0)
    return log_write_fault(dst, std::strerror(errno));
  if (auto fault = copy_bytes(in.get(), out.get(), in_st.st_size))
    return fault->reading ? log_read_fault(src, fault->message) : log_write_fault(dst, fault->message);
  // A deferred write error (full disk on a network file system) shows at close.
  if (::close(out.release()) != 0) return log_write_fault(dst, std::strerror(errno));
  return 1;
}

}  // namespace
}  // namespace korvane

extern "C" int i_copy_file(const char *src, const char *dst) {
  if (!src || !dst) return 0;
  return korvane::at_c_boundary(0, [&]() -> int {
    return korvane::copy_file(src, dst);
  }, korvane::log_reason("i_copy_file"));
}
