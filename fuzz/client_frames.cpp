// What a payment server (or anyone on the path) sends: response frames read
// by the client library, then the key/value and comma-delimited results.
#include "socket_pair_conn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  SocketPairConn p;
  const unsigned long t = p.sent_trans();
  p.sent();
  // The whole input is in the socket before the client looks: no waiting.
  if (write(p.server, data, size) != static_cast<ssize_t>(size)) return 0;
  K_Monitor_ex(&p.conn, 1);
  if (K_CheckStatus(&p.conn, t) == 1) {
    if (K_IsCommaDelimited(&p.conn, t) == 1) K_ParseCommaDelimited(&p.conn, t);
  }
  return 0;
}
