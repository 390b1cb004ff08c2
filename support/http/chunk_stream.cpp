/*
 * Parses chunk size lines and decodes a chunked body incrementally. feed is a three-state machine.
 * In size_line it gathers bytes into line_ until an LF follows a CR, then chunk_size sets the next
 * chunk's length. In data it passes slices straight to the sink. A zero size moves it to done. The
 * state and the partial line persist between feed calls, so the input may be split at any byte.
 */
#include "support/http/chunk_stream.h"

#include <algorithm>
#include <climits>

namespace korvane::http {

namespace {

// Size lines carry at most 8 digits; the rest is room for extensions.
constexpr size_t kMaxSizeLine = 4096;

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<long long> chunk_size(std::string_view line) {
  line = line.substr(0, line.find(';'));
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // Eight hex digits at most keep the sum within long long. For example, "FFFFFFFF" gives
  // 4294967295, which the INT_MAX - 1 check then refuses.
  if (line.empty() || line.size() > 8) return std::nullopt;
  long long size = 0;
  for (const char c : line) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    size = size * 16 + digit;
  }
  if (size > INT_MAX - 1) return std::nullopt;
  return size;
}

ChunkStream::Result ChunkStream::feed(const char *data, size_t len, const Sink &sink) {
  size_t at = 0;
  while (at < len && state_ != State::done) {
    if (state_ == State::data) {
      // Takes whatever part of the current chunk this call holds. A chunk split across calls is
      // finished by a later feed.
      const size_t take = static_cast<size_t>(std::min<long long>(data_left_, static_cast<long long>(len - at)));
      if (!sink(data + at, take)) return Result::sink_failed;
      at += take;
      data_left_ -= static_cast<long long>(take);
      if (data_left_ == 0) state_ = State::size_line;
      continue;
    }
    const char c = data[at++];
    if (line_.empty() && is_blank(c)) continue;  // the CR LF after data, or stray blanks
    if (c == '\n' && line_.find('\r') != std::string::npos) {
      const std::optional<long long> size = chunk_size(std::string_view(line_).substr(0, line_.find('\r')));
      line_.clear();
      if (!size) return Result::malformed;
      data_left_ = *size;
      state_ = *size == 0 ? State::done : State::data;
      continue;
    }
    if (line_.size() >= kMaxSizeLine) return Result::malformed;
    line_ += c;
  }
  return state_ == State::done ? Result::done : Result::more;
}

}  // namespace korvane::http
