// Helpers shared by the client library's sources.
#pragma once

#include <cstdarg>

#include "korvane_client.h"

namespace korvane::client {

// Holds the connection mutex (when the caller registered one) for a scope.
class ConnLock {
 public:
  explicit ConnLock(_K_CONN *c) : c_(c) { lock(); }
  ~ConnLock() { unlock(); }
  ConnLock(const ConnLock &) = delete;
  ConnLock &operator=(const ConnLock &) = delete;

 private:
  void lock() {
    if (c_ && c_->mutex_lock && c_->mutex) c_->mutex_lock(c_->mutex);
  }
  void unlock() {
    if (c_ && c_->mutex_unlock && c_->mutex) c_->mutex_unlock(c_->mutex);
  }
  _K_CONN *c_;
};

inline _K_CONN *record(K_CONN *conn) { return conn ? *conn : nullptr; }

// Formats and sets the connection's error text.
void set_error(_K_CONN *c, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The transaction a handle names, or nullptr when the handle fails the check.
_K_TRANS *checked_trans(K_CONN *conn, unsigned long handle);

// Releases everything a transaction holds and the record (not the queue link).
void free_trans(_K_TRANS *t);

// Releases the TLS objects, the certificate and the socket a connection holds.
void drop_link(_K_CONN *c, bool graceful);

}  // namespace korvane::client
