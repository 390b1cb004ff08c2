/*
 * Reads a payload in order through buf_, refilled from store_ at file_pos_, with begin_ and end_
 * marking the unread part. next_entry parses a NUL-terminated name and a 4-byte big-endian length.
 * read_data or copy_data must then use exactly that many bytes before the next entry is read.
 * Every failure returns false with errno set.
 */
#include "support/radiv/payload_source.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/write_all.h"

namespace korvane::radiv {

bool PayloadSource::fill() {
  if (begin_ < end_) return true;
  begin_ = end_ = 0;
  // Reads only when the buffer is empty. A read of zero before the caller has what it asked for is
  // an error.
  const ssize_t n = store_.read_at(buf_.data(), buf_.size(), file_pos_);
  if (n <= 0) {
    if (n == 0) errno = EIO;  // the payload shrank under us
    return false;
  }
  end_ = static_cast<std::size_t>(n);
  file_pos_ += static_cast<uint64_t>(n);
  return true;
}

bool PayloadSource::next_entry(std::string &name, uint32_t &len) {
  name.clear();
  for (;;) {
    if (!fill()) return false;
    const char *start = buf_.data() + begin_;
    const void *nul = std::memchr(start, 0, buffered());
    const std::size_t take = nul ? static_cast<const char *>(nul) - start : buffered();
    name.append(start, take);
    begin_ += take;
    // Checked after each append, so a name with no NUL stops growing soon after passing kMaxName.
    if (name.size() > kMaxName) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (nul) {
      ++begin_;
      break;
    }
  }
  unsigned char bytes[4];
  for (unsigned char &b : bytes) {
    if (!fill()) return false;
    b = static_cast<unsigned char>(buf_[begin_++]);
  }
  // Example: bytes 00 00 01 00 give 256.
  len = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  return true;
}

bool PayloadSource::read_data(uint32_t len, std::string &out) {
  out.clear();
  while (out.size() < len) {
    if (!fill()) return false;
    const std::size_t take = std::min<std::size_t>(buffered(), len - out.size());
    out.append(buf_.data() + begin_, take);
    begin_ += take;
  }
  return true;
}

bool PayloadSource::copy_data(uint32_t len, int out) {
  uint64_t left = len;
  // What is buffered already goes out from here.
  const std::size_t here = std::min<uint64_t>(buffered(), left);
  if (here > 0) {
    if (!write_all(out, std::string_view(buf_.data() + begin_, here))) return false;
    begin_ += here;
    left -= here;
  }
  // The rest is copied inside the kernel, straight from the payload's file.
  bool kernel_copy = store_.fd() >= 0;
  while (left > 0) {
    if (kernel_copy) {
      // A copy of the offset, so the store's own file position stays put; file_pos_ is advanced by
      // hand.
      loff_t from = static_cast<loff_t>(file_pos_);
      const ssize_t n = ::copy_file_range(store_.fd(), &from, out, nullptr, left, 0);
      if (n > 0) {
        file_pos_ += static_cast<uint64_t>(n);
        left -= static_cast<uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        errno = EIO;
        return false;
      }
      // These errors mean the kernel cannot copy between these descriptors, so the rest goes
      // through the buffered read and write path; any other error fails.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
      kernel_copy = false;
    }
    if (!fill()) return false;
    const std::size_t take = std::min<uint64_t>(buffered(), left);
    if (!write_all(out, std::string_view(buf_.data() + begin_, take))) return false;
    begin_ += take;
    left -= take;
  }
  return true;
}

}  // namespace korvane::radiv
