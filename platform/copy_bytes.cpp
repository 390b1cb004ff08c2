/*
 * Copies a known number of bytes between two descriptors. It starts with copy_file_range, at most
 * 1 GiB a call. After the first call that moves nothing or fails with anything but EINTR, it
 * switches for good to a read/write loop from where the copy stopped. The answer is nullopt on
 * success; otherwise a CopyFault says whether reading or writing failed, and why.
 */
#include "platform/copy_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/write_all.h"

namespace korvane {
namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
// The most asked of copy_file_range at once; the kernel moves under 2 GiB a call.
constexpr off_t kRangeStep = off_t(1) << 30;

std::string short_text(const char *what, off_t done, off_t size) {
  return std::string(what) + ": " + std::to_string(done) + " of " + std::to_string(size) + " bytes";
}

}  // namespace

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
      // A return of 0 also switches, so a source that ends early is reported by the read path as a
      // short read.
      in_kernel = false;
      continue;
    }
    // The buffer is sized once: with 10 KiB left it holds 10 KiB, and it never exceeds 256 KiB.
    if (buffer.empty()) buffer.resize(size_t(std::min(size - done, off_t(kCopyBuffer))));
    ssize_t n = ::read(in, buffer.data(), size_t(std::min<off_t>(size - done, off_t(buffer.size()))));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CopyFault{true, std::strerror(errno)};
    if (n == 0) return CopyFault{true, short_text("short read", done, size)};
    std::size_t written = 0;
    if (!write_all(out, buffer.data(), size_t(n), &written)) {
      if (errno != EIO) return CopyFault{false, std::strerror(errno)};
      return CopyFault{false, short_text("short write", off_t(written), off_t(n))};
    }
    done += n;
  }
  return std::nullopt;
}

}  // namespace korvane
