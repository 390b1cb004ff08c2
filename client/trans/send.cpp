// Framing a request into the output buffer and sending a transaction.
#include <cstring>

#include "client/conn/conn_internal.h"

namespace {

constexpr uint64_t kSocketBufferStep = 131072;
constexpr char STX = 0x02, FS = 0x1c, ETX = 0x03;

}  // namespace

using namespace korvane::client;

extern "C" {

int K_SendTransaction_IP(K_CONN *conn, unsigned long handle, const char *body, uint32_t length) {
  _K_CONN *c = record(conn);
  _K_TRANS *t = checked_trans(conn, handle);
  if (!c || !t) return 0;
  char id[24];
  int idlen = K_snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(t->id));
  ConnLock lock(c);
  uint64_t need = uint64_t(c->outbuf_len) + 1 + idlen + 1 + length + 1;
  if (need > INT32_MAX) return 0;  // the buffer's length is a signed 32-bit word
  if (need > uint64_t(c->outbuf_cap)) {
    uint64_t cap = (need / kSocketBufferStep + 1) * kSocketBufferStep;
    if (cap > INT32_MAX) cap = INT32_MAX;
    auto *grown = static_cast<char *>(K_realloc(c->outbuf, static_cast<uint32_t>(cap)));
    if (!grown) return 0;
    c->outbuf = grown;
    c->outbuf_cap = static_cast<int32_t>(cap);
  }
  char *p = c->outbuf + c->outbuf_len;
  *p++ = STX;
  std::memcpy(p, id, static_cast<size_t>(idlen));
  p += idlen;
  *p++ = FS;
  if (length) std::memcpy(p, body, length);
  p += length;
  *p++ = ETX;
  c->outbuf_len = static_cast<int32_t>(p - c->outbuf);
  return 1;
}

int K_TransSend(K_CONN *conn, unsigned long handle) {
  _K_CONN *c = record(conn);
  _K_TRANS *t = checked_trans(conn, handle);
  if (!c || !t || t->status != 100) return 0;
  // Waiting for an answer on a link that is down would report success at once.
  if (c->blocking && !c->connected) return 0;
  uint32_t length = 0;
  char *body = K_SendTransaction(conn, handle, &length);
  int framed = 0;
  if (c->method == 2 || c->method == 3) framed = K_SendTransaction_IP(conn, handle, body, length);
  K_free(body);
  {
    ConnLock lock(c);
    t->status = 1;
  }
  if (!framed) return 0;
  ++c->queue_count;
  if (c->blocking) {
    while (K_CheckStatus(conn, handle) == 1)
      if (!K_Monitor_ex(conn, 50000)) return 0;
  }
  return 1;
}

}  // extern "C"
