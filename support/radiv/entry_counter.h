// Counts a payload's entries as its bytes go by, checking that each name ends
// inside the payload and that each length field and data run fits in it (the
// same rules the reader's index applies to a payload held in memory).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::radiv {

class EntryCounter {
 public:
  void feed(const char *data, std::size_t len);
  // After the last byte: false when the payload of `size` bytes ends inside
  // an entry. A payload of one byte counts as empty.
  bool finish(uint64_t size, int32_t &entries) const;

 private:
  enum class Part { kName, kLength, kData };
  Part part_ = Part::kName;
  bool name_started_ = false;
  int length_bytes_ = 0;
  uint32_t length_ = 0;
  uint64_t data_left_ = 0;
  int32_t entries_ = 0;
};

}  // namespace korvane::radiv
