// Where extraction keeps the payload between its two passes: in memory while
// it is small (no scratch file, as fast as before), in a private unnamed file
// once it grows past a fixed size, so memory stays bounded for any archive.
// An uncompressed archive needs no copy: its own descriptor serves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace korvane::radiv {

class SpoolStore {
 public:
  static constexpr std::size_t kMemoryLimit = 32u << 20;

  SpoolStore() = default;
  // Reads an existing file (an uncompressed archive) in place.
  explicit SpoolStore(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

  // Appends; false with a message naming the scratch folder on failure.
  bool append(const char *data, std::size_t len, std::string &msg);
  // Up to `len` bytes from offset `at`: 0 at the end, -1 with errno set.
  ssize_t read_at(char *buf, std::size_t len, uint64_t at) const;
  // The backing file, or -1 while the payload is in memory.
  int fd() const { return fd_.get(); }
  uint64_t size() const { return size_; }

 private:
  bool move_to_file(std::string &msg);
  std::string memory_;
  UniqueFd fd_;
  std::string folder_;
  uint64_t size_ = 0;
};

}  // namespace korvane::radiv
