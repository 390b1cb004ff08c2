/*
 * Implements the spool's two backings. append keeps data in one string until the next chunk would
 * pass kMemoryLimit, then writes all of it to a private temporary file and keeps appending there.
 * read_at serves reads by offset from whichever backing holds the data.
 */
#include "support/radiv/payload_spool_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/private_temp_file.h"
#include "platform/write_all.h"
#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {

bool SpoolStore::move_to_file(std::string &msg) {
  std::string why;
  fd_.reset(open_private_temp_file(folder_, why));
  if (!fd_) {
    msg = format("cannot create file: '%s': %s", folder_.c_str(), why.c_str());
    return false;
  }
  if (!write_all(fd_.get(), std::string_view(memory_.data(), memory_.size()))) {
    msg = format("cannot write file: '%s': %s", folder_.c_str(), std::strerror(errno));
    return false;
  }
  // The string and its capacity are released only after the whole copy is in the file.
  std::string().swap(memory_);
  return true;
}

bool SpoolStore::append(const char *data, std::size_t len, std::string &msg) {
  // Example: with 30 MiB held, a 3 MiB chunk makes 33 MiB, which passes the 32 MiB limit, so the
  // 30 MiB go to the file first and the 3 MiB follow them there.
  if (!fd_ && memory_.size() + len > kMemoryLimit && !move_to_file(msg)) return false;
  if (fd_) {
    if (!write_all(fd_.get(), std::string_view(data, len))) {
      msg = format("cannot write file: '%s': %s", folder_.c_str(), std::strerror(errno));
      return false;
    }
  } else {
    // Reserved whole at once: growing by doubling would pass the limit.
    if (memory_.capacity() < kMemoryLimit) memory_.reserve(kMemoryLimit);
    memory_.append(data, len);
  }
  size_ += len;
  return true;
}

ssize_t SpoolStore::read_at(char *buf, std::size_t len, uint64_t at) const {
  if (!fd_) {
    // A read at or past the end returns 0, as a file read would.
    if (at >= memory_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(len, memory_.size() - at);
    std::memcpy(buf, memory_.data() + at, n);
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    const ssize_t n = ::pread(fd_.get(), buf, len, static_cast<off_t>(at));
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace korvane::radiv
