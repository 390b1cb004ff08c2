/*
 * Counts payload entries as bytes arrive in pieces of any size. EntryCounter remembers whether it
 * is inside a name, the 4-byte big-endian length or the data, and keeps a partial length across
 * feed calls. An entry counts once its data run is complete. finish then accepts only a payload
 * that ended exactly between two entries.
 */
#include "support/radiv/entry_counter.h"

#include <algorithm>
#include <cstring>

namespace korvane::radiv {

void EntryCounter::feed(const char *data, std::size_t len) {
  const char *end = data + len;
  while (data < end) {
    switch (part_) {
      case Part::kName: {
        name_started_ = true;
        const void *nul = std::memchr(data, 0, static_cast<std::size_t>(end - data));
        if (!nul) return;
        data = static_cast<const char *>(nul) + 1;
        part_ = Part::kLength;
        length_bytes_ = 0;
        length_ = 0;
        break;
      }
      case Part::kLength:
        length_ = (length_ << 8) | static_cast<unsigned char>(*data++);
        if (++length_bytes_ == 4) {
          part_ = Part::kData;
          data_left_ = length_;
        }
        break;
      case Part::kData: {
        const uint64_t take = std::min<uint64_t>(data_left_, static_cast<uint64_t>(end - data));
        data += take;
        data_left_ -= take;
        break;
      }
    }
    // A length of zero completes the entry at once, right after its fourth length byte.
    if (part_ == Part::kData && data_left_ == 0) {
      ++entries_;
      part_ = Part::kName;
      name_started_ = false;
    }
  }
}

bool EntryCounter::finish(uint64_t size, int32_t &entries) const {
  entries = 0;
  if (size <= 1) return true;
  // Ending in a length field, in unfinished data, or after a name's first bytes means the payload
  // was cut inside an entry.
  if (part_ != Part::kName || name_started_) return false;
  entries = entries_;
  return true;
}

}  // namespace korvane::radiv
