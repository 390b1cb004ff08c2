// Decompression of a compressed archive's body, piece by piece: the reader
// hands in its whole file at once, extraction hands in what it has read so
// far. Output goes to a sink in windows of about one bzip2 block, so the
// progress report comes about once per block either way.
#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "radiv.h"

namespace korvane::radiv {

// The header's decimal number, read within its 32-byte field only. False
// when it does not fit the 32-bit payload length.
bool header_number(const unsigned char *header, uint64_t &number);

// The most output a body with this header number may give: the number plus
// 100 bytes, and never more than the 32-bit payload length holds.
uint64_t payload_limit(uint64_t declared);

class BodyInflater {
 public:
  // Takes bytes of output; false stops the decompression as a failure.
  using Sink = std::function<bool(const char *data, std::size_t len)>;
  enum class Step { kNeedInput, kEnd, kFail };

  BodyInflater(uint64_t limit, radiv_status_t status, int percent);
  ~BodyInflater();
  BodyInflater(const BodyInflater &) = delete;
  BodyInflater &operator=(const BodyInflater &) = delete;

  // Decompresses all of `in` (nothing is kept from it afterwards). kEnd once
  // the stream has ended (input beyond it is ignored), kFail on a damaged
  // stream, on output beyond the limit or when the sink fails.
  Step feed(const char *in, std::size_t len, const Sink &sink);
  uint64_t produced() const { return produced_; }

 private:
  static constexpr unsigned kWindow = 900000;  // one block of output
  bz_stream strm_{};
  bool ready_ = false;
  uint64_t limit_;
  uint64_t produced_ = 0;
  radiv_status_t status_;
  int percent_;
  char window_[kWindow];
};

}  // namespace korvane::radiv
