// What a payment server (or anyone on the path) sends: response frames read
// by the client library, then the key/value and comma-delimited results.
//
// The connection reads from a pipe that already holds the bytes, so every
// step finds its input at once: no sockets and no waiting. The first input
// byte says where the bytes are cut in two, each half read by its own
// step, so that frames split over reads are explored as well.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "korvane_client.h"

namespace {

constexpr int kTransactions = 3;  // identifiers 0, 1 and 2

// A connection whose descriptor is the read end of a pipe.
struct PipeConn {
  K_CONN conn = nullptr;
  int feed = -1;

  PipeConn() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);  // the largest input at once
    K_InitConn(&conn);
    K_SetIP(&conn, "127.0.0.1", 9);
    conn->fd = ends[0];
    conn->connected = 1;
    feed = ends[1];
  }
  ~PipeConn() {
    if (conn) {
      // Closed here: the library's graceful close of a link waits 10 ms.
      if (conn->fd >= 0) close(conn->fd);
      conn->fd = -1;
      K_DestroyConn(&conn);
    }
    if (feed >= 0) close(feed);
  }
  bool give(const uint8_t *data, size_t size) {
    return size == 0 || write(feed, data, size) == static_cast<ssize_t>(size);
  }
};

void read_results(K_CONN *conn, unsigned long t) {
  if (K_CheckStatus(conn, t) != 2) return;
  int count = 0;
  if (char **keys = K_ResponseKeys(conn, t, &count)) {
    for (int i = 0; i < count; ++i) K_ResponseParam(conn, t, K_ResponseKeys_index(keys, count, i));
    K_FreeResponseKeys(keys, count);
  }
  K_ReturnCode(conn, t);
  K_TransactionText(conn, t);
  if (K_IsCommaDelimited(conn, t) != 1 || !K_ParseCommaDelimited(conn, t)) return;
  const int rows = K_NumRows(conn, t), columns = K_NumColumns(conn, t);
  for (int c = 0; c < columns; ++c) {
    K_GetHeader(conn, t, c);
    for (int r = 0; r < rows && r < 8; ++r) K_GetCellByNum(conn, t, c, r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  PipeConn p;
  if (!p.conn) return 0;
  unsigned long trans[kTransactions];
  for (auto &t : trans) {
    t = K_TransNew(&p.conn);
    K_TransSend(&p.conn, t);
  }
  const uint8_t *wire = data + 1;
  const size_t length = size - 1;
  const size_t cut = length * data[0] / 255;
  if (!p.give(wire, cut)) return 0;
  K_Monitor_ex(&p.conn, 0);
  if (!p.give(wire + cut, length - cut)) return 0;
  K_Monitor_ex(&p.conn, 0);
  for (unsigned long t : trans) read_results(&p.conn, t);
  return 0;
}
