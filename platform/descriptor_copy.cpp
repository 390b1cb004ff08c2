#include "platform/descriptor_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace korvane {
namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
// The most asked of copy_file_range at once; the kernel moves under 2 GiB a call.
constexpr off_t kRangeStep = off_t(1) << 30;

std::string short_text(const char *what, off_t done, off_t size) {
  return std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(size) + " bytes";
}

bool write_all(int fd, const char *data, size_t len, std::string &message) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, data + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      message = n < 0 ? std::string(std::strerror(errno)) : short_text("short write", off_t(done), off_t(len));
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

// The kernel copies every file, small ones too: that saves the buffer and
// the copies through user space, and large files are shared in place where
// the file system can. Whatever the kernel refuses (a device, a pipe, a full
// disk) goes on through read and write from where it stopped, so that a
// fault is told as a read or a write fault.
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

}  // namespace korvane
