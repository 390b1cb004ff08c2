// A chunked body decoded as it arrives. Data is handed on as soon as it is
// read, so memory holds at most one size line whatever chunk sizes the peer
// announces. The grammar is that of zuvuv_http_process_chunksection: blanks
// (SP, CR, LF) before a size line are skipped, a size line ends at the first
// LF after a CR, extensions after ';' are ignored, and so are trailers.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::http {

class ChunkStream {
 public:
  enum class Result { more, done, malformed, sink_failed };
  // Receives decoded data; false stops decoding (sink_failed).
  using Sink = std::function<bool(const char *data, size_t len)>;

  // Decodes `len` more bytes. done once the last chunk's size line is in
  // (bytes after it are ignored); malformed for a size line that does not read
  // or is too long.
  Result feed(const char *data, size_t len, const Sink &sink);

 private:
  enum class State { size_line, data, done };
  State state_ = State::size_line;
  std::string line_;        // the size line read so far
  long long data_left_ = 0;  // bytes of the current chunk still to come
};

// The size of a chunk from its size line (the text before the CR): the part
// before any ';', spaces and tabs around it dropped, 1 to 8 hexadecimal digits, at
// most INT_MAX - 1 (the most a decoded body can hold); nullopt otherwise.
std::optional<long long> chunk_size(std::string_view line);

}  // namespace korvane::http
