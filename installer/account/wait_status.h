// While a query waits on the network (the connect, the proxy, the secure
// handshake, the connection check, the answer), the status line says what
// for. The network layer calls back between its waiting slices (at most
// 100 ms), and each status-bar update lets the window paint and serve its
// pending events; the window keeps its buttons disabled meanwhile, so no
// second step can start from inside a query.
#pragma once

#include "support/net/idle.h"

namespace korvane::account {

class WaitStatus {
 public:
  // Shows the waiting texts at `percent` until told otherwise.
  explicit WaitStatus(int percent);
  ~WaitStatus();
  WaitStatus(const WaitStatus &) = delete;
  WaitStatus &operator=(const WaitStatus &) = delete;

  void at(int percent);

 private:
  int outer_percent_;
  net::IdleHookScope hook_;
};

}  // namespace korvane::account
