/*
 * Writes downloaded body bytes to a file. write_body loops until every byte is written, waiting
 * briefly whenever the non-blocking descriptor is not ready. process_partial passes a pending
 * buffer through write_body, either whole or after chunk decoding, and keeps any undecoded tail at
 * the front for the next call. zuvuv_process_partial wraps it for C callers: it copies their
 * malloc'd buffer in and hands back a fresh buffer holding what stayed.
 */
#include "support/download/body_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/http/http_message.h"
#include "zuvuv.h"

namespace korvane::download {

bool write_body(int fd, const char *data, size_t len, char *err, size_t errlen) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd p{fd, POLLOUT, 0};  // the file is open non-blocking
      ::poll(&p, 1, 100);
      continue;
    }
    // A write that returns zero bytes is reported as ENOSPC, so the loop cannot spin forever on
    // it.
    if (n <= 0) {
      const int code = n < 0 ? errno : ENOSPC;
      std::snprintf(err, errlen, "could not write to file: %s", std::strerror(code));
      errno = code;  // the caller tells a full disk apart
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int process_partial(std::string &pending, int fd, bool chunked, char *err, size_t errlen) {
  if (!chunked) {
    const bool ok = write_body(fd, pending.data(), pending.size(), err, errlen);
    pending.clear();
    return ok ? 0 : -1;
  }
  char *decoded = nullptr;
  int decoded_len = 0;
  size_t used = 0;
  int answer = 0;
  while (used < pending.size()) {
    // The chunk parser takes an int length, so a larger buffer is cut to INT_MAX per pass.
    const size_t rest = std::min(pending.size() - used, static_cast<size_t>(INT_MAX));
    const int r = http::process_chunksection(pending.data() + used, static_cast<int>(rest), &decoded, &decoded_len,
                                             system_runtime());
    // A positive result is the number of bytes consumed. Zero marks the last chunk, and -2 a
    // malformed size. Any other result stops the loop with answer 0, leaving the unconsumed bytes
    // pending until more arrive.
    if (r > 0) {
      used += static_cast<size_t>(r);
      continue;
    }
    if (r == 0) {
      used = pending.size();
      answer = 1;
    } else if (r == -2) {
      std::snprintf(err, errlen, "invalid chunk size");
      answer = -1;
    }
    break;
  }
  // Decoded bytes are freed on every path. The consumed prefix is erased only after a successful
  // write.
  const bool ok = answer >= 0 && write_body(fd, decoded, static_cast<size_t>(decoded_len), err, errlen);
  std::free(decoded);
  if (!ok) return -1;
  pending.erase(0, used);
  return answer;
}

}  // namespace korvane::download

extern "C" int zuvuv_process_partial(char **buffer, int *length, int fd, int chunked, char *err, size_t errlen) {
  if (!buffer || !length) return -1;
  // A null buffer counts as empty, whatever the length says.
  std::string pending(*buffer ? *buffer : "", *buffer ? static_cast<size_t>(*length) : 0);
  const int answer = korvane::download::process_partial(pending, fd, chunked != 0, err, errlen);
  if (answer < 0) return -1;
  std::free(*buffer);
  *buffer = nullptr;
  *length = 0;
  // The remainder goes back in a new NUL-terminated malloc'd buffer. With nothing left, the buffer
  // is null and the length is zero.
  if (!pending.empty()) {
    *buffer = static_cast<char *>(std::malloc(pending.size() + 1));
    if (!*buffer) return -1;
    std::memcpy(*buffer, pending.data(), pending.size());
    (*buffer)[pending.size()] = '\0';
    *length = static_cast<int>(pending.size());
  }
  return answer;
}
