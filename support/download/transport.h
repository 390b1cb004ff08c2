// One download connection: a plain socket or TLS over it, with reads and
// writes that never block past the time limits.
#pragma once

#include <cstddef>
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
  // yet, kError for a failure.
  long read(char *buf, size_t len);
  // Closes TLS (with a shutdown unless fast), the socket and the context.
  void close(bool fast);

 private:
  zuvuv_conn *conn_;
};

}  // namespace korvane::download
