// One client connection for a test, destroyed with the scope.
#pragma once

#include <string>

#include "korvane_client.h"

namespace korvane::test {

struct Conn {
  K_CONN c = nullptr;
  Conn() { K_InitConn(&c); }
  ~Conn() { K_DestroyConn(&c); }
  Conn(const Conn &) = delete;
  Conn &operator=(const Conn &) = delete;
  std::string error() { return K_ConnectionError(&c) ? K_ConnectionError(&c) : ""; }
};

}  // namespace korvane::test
