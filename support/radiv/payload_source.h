// Extraction's second pass: the spooled payload read entry by entry, the data
// of a file copied by the kernel where it can.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/radiv/payload_spool_store.h"

namespace korvane::radiv {

class PayloadSource {
 public:
  explicit PayloadSource(const SpoolStore &store) : store_(store), buf_(kBufferSize) {}

  // Names longer than this cannot be created on Linux; they are refused
  // before they cost memory.
  static constexpr std::size_t kMaxName = 1u << 16;

  // The next entry's stored name and length. False (errno set) when the
  // payload cannot be read (its shape was checked by the first pass) or the
  // name is too long (ENAMETOOLONG).
  bool next_entry(std::string &name, uint32_t &len);
  // The entry's data as text (link targets: short).
  bool read_data(uint32_t len, std::string &out);
  // Writes the entry's data to `out`. False with errno set.
  bool copy_data(uint32_t len, int out);

 private:
  static constexpr std::size_t kBufferSize = 1u << 18;
  // Makes at least one unread byte available; false at the end or on failure.
  bool fill();
  std::size_t buffered() const { return end_ - begin_; }

  const SpoolStore &store_;
  std::vector<char> buf_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  uint64_t file_pos_ = 0;  // file offset of buf_[end_]
};

}  // namespace korvane::radiv
