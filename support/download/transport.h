// One download connection: a plain socket or TLS over it, with reads and
// writes that never block past the time limits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zuvuv.h"

namespace korvane::download {

class Transport {
 public:
  explicit Transport(int fd);  // takes ownership of the connected socket
  ~Transport();                // closes fast unless close() was called
  Transport(const Transport &) = delete;
  Transport &operator=(const Transport &) = delete;

  // TLS client on the socket, checking the peer's certificate against the
  // system trust store for `host` (name or IPv4 address; SNI for names).
  bool start_tls(const std::string &host, char *err, size_t errlen);
  bool write_all(const char *data, size_t len);
  // TLS bytes already decrypted and waiting.
  bool pending() const;
  bool wait_readable(int milliseconds) const;

  enum : long { kEnd = 0, kAgain = -1, kError = -2 };
  // Bytes read (> 0), kEnd at the peer's close, kAgain when nothing is there
  // yet, kError for a failure. Over TLS, takes as many records as are
  // already there and fit, so a large buffer fills in one call; an end or a
  // failure met after some bytes is answered by the next call.
  long read(char *buf, size_t len);
  // Closes TLS (with a shutdown unless fast), the socket and the context.
  void close(bool fast);

 private:
  long read_tls_once(char *buf, size_t len);

  zuvuv_conn *conn_;
  std::optional<long> deferred_;  // kEnd or kError met behind bytes already answered
};

}  // namespace korvane::download
