// K_Monitor_ex: one input/output step, then every complete response frame
// taken off the front of the input buffer.
#include <cstring>

#include "client/conn/conn_internal.h"
#include "client/trans/response_body.h"

namespace {

constexpr char STX = 0x02, FS = 0x1c, ETX = 0x03;

using namespace korvane::client;

// The block stays for the next answers (see the output buffer); what it
// held is cleared.
void release_input(_K_CONN *c) {
  if (c->inbuf && c->inbuf_len > 0) explicit_bzero(c->inbuf, static_cast<size_t>(c->inbuf_len));
  c->inbuf_len = c->inbuf_scan = 0;
}

_K_TRANS *waiting_trans(_K_CONN *c, uint64_t id) {
  _K_TRANS *t = c->queue;
  if (!t) return nullptr;
  do {
    if (t->id == id && t->status == 1) return t;
    t = t->next;
  } while (t != c->queue);
  return nullptr;
}

// Takes complete frames off the front of inbuf. Bytes that cannot start a
// frame are dropped up to the next STX, and a complete frame without FS is
// dropped whole, so that one bad frame never holds the queue.
void take_frames(_K_CONN *c) {
  if (!c->inbuf) return;
  if (c->inbuf_len <= 0) return release_input(c);
  char *b = c->inbuf;
  const int32_t len = c->inbuf_len;
  int32_t off = 0;
  while (len - off >= 3) {
    int32_t rem = len - off;
    int32_t scan = c->inbuf_scan > rem ? 0 : c->inbuf_scan;
    auto *etx = static_cast<char *>(std::memchr(b + off + scan, ETX, static_cast<size_t>(rem - scan)));
    if (!etx) break;
    if (b[off] != STX) {
      set_error(c, "byte %d of %d, first character not STX", off, len);
      c->inbuf_scan = 0;
      auto *stx = static_cast<char *>(std::memchr(b + off, STX, static_cast<size_t>(rem)));
      off = stx ? static_cast<int32_t>(stx - b) : len;
      continue;
    }
    c->inbuf_scan = 0;
    auto *fs = static_cast<char *>(std::memchr(b + off + 1, FS, static_cast<size_t>(etx - (b + off + 1))));
    if (fs) {
      *fs = '\0';
      *etx = '\0';
      if (_K_TRANS *t = waiting_trans(c, K_atouint64(b + off + 1))) {
        t->status = 2;
        store_response(t, fs + 1);
      }
    }
    off = static_cast<int32_t>(etx - b) + 1;
  }
  // Fewer than 3 bytes ending in ETX can never be a frame (STX FS ETX is
  // the shortest); left in place, the next search would skip that ETX and
  // read the next frame's identifier from behind it.
  if (off < len && len - off < 3) {
    if (auto *etx = static_cast<char *>(std::memchr(b + off, ETX, static_cast<size_t>(len - off))))
      off = static_cast<int32_t>(etx - b) + 1;
  }
  if (off >= len) return release_input(c);
  if (off > 0) {
    std::memmove(b, b + off, static_cast<size_t>(len - off));
    explicit_bzero(b + len - off, static_cast<size_t>(off));
  }
  c->inbuf_len = len - off;
  c->inbuf_scan = c->inbuf_len;
}

}  // namespace

extern "C" {

int K_Monitor_ex(K_CONN *conn, long wait_us) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  if (!c->connected) {
    K_Set_Conn_Error(conn, "Not Connected to Korvane");
    return 0;
  }
  if (c->method != 2 && c->method != 3) return 0;
  if (!K_Monitor_IP(conn, wait_us)) {
    ConnLock lock(c);
    drop_link(c, false);
    K_Set_Conn_Error(conn, "Unexpected disconnection from Korvane");
    c->connected = 0;
    return 0;
  }
  ConnLock lock(c);
  take_frames(c);
  return 1;
}

int K_Monitor(K_CONN *conn) { return K_Monitor_ex(conn, 0); }

}  // extern "C"
