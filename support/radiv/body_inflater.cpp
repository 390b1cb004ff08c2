#include "support/radiv/body_inflater.h"

#include <algorithm>

#include "support/radiv/radiv_internal.h"

namespace korvane::radiv {

namespace {
constexpr uint64_t kMaxLength = UINT32_MAX;
}

bool header_number(const unsigned char *header, uint64_t &number) {
  number = 0;
  for (std::size_t i = kHeaderNumberOffset; i < kHeaderSize && header[i] >= '0' && header[i] <= '9';
       ++i) {
    number = number * 10 + (header[i] - '0');
    if (number > kMaxLength) return false;
  }
  return true;
}

uint64_t payload_limit(uint64_t declared) { return std::min<uint64_t>(declared + 100, kMaxLength); }

BodyInflater::BodyInflater(uint64_t limit, radiv_status_t status, int percent)
    : limit_(limit), status_(status), percent_(percent) {
  ready_ = ::BZ2_bzDecompressInit(&strm_, 0, 0) == BZ_OK;
}

BodyInflater::~BodyInflater() {
  if (ready_) ::BZ2_bzDecompressEnd(&strm_);
}

BodyInflater::Step BodyInflater::feed(const char *in, std::size_t len, const Sink &sink) {
  if (!ready_) return Step::kFail;
  for (;;) {
    if (strm_.avail_in == 0 && len > 0) {
      // avail_in is 32 bits wide; larger input goes in parts.
      const unsigned part = static_cast<unsigned>(std::min<std::size_t>(len, 1u << 30));
      strm_.next_in = const_cast<char *>(in);
      strm_.avail_in = part;
      in += part;
      len -= part;
    }
    strm_.next_out = window_;
    strm_.avail_out = kWindow;
    const int ret = BZ2_bzDecompress(&strm_, status_, percent_);
    const std::size_t out = kWindow - strm_.avail_out;
    produced_ += out;
    if (ret != BZ_OK && ret != BZ_STREAM_END) return Step::kFail;
    // More than the header allows is refused before any of it is used.
    if (produced_ > limit_) return Step::kFail;
    if (out > 0 && !sink(window_, out)) return Step::kFail;
    if (ret == BZ_STREAM_END) return Step::kEnd;
    // Room left in the window means the library has used all its input.
    if (strm_.avail_out > 0 && strm_.avail_in == 0 && len == 0) return Step::kNeedInput;
  }
}

}  // namespace korvane::radiv
