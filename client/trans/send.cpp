// Framing a request into the output buffer and sending a transaction.
#include <cstring>

#include "client/conn/conn_internal.h"
#include "client/trans/request_body.h"

namespace {

constexpr uint64_t kSocketBufferStep = 131072;
constexpr char STX = 0x02, FS = 0x1c, ETX = 0x03;

// Appends to the connection's output buffer, growing it in 128 KiB steps.
// Used under the connection mutex.
class OutputSink {
 public:
  explicit OutputSink(_K_CONN *c) : c_(c), start_(c->outbuf_len) {}
  bool add(const char *bytes, size_t n) {
    uint64_t need = uint64_t(c_->outbuf_len) + n;
    if (need > INT32_MAX) return false;  // the buffer's length is a signed 32-bit word
    if (need > uint64_t(c_->outbuf_cap)) {
      uint64_t cap = (need / kSocketBufferStep + 1) * kSocketBufferStep;
      if (cap > INT32_MAX) cap = INT32_MAX;
      auto *grown = static_cast<char *>(K_realloc(c_->outbuf, static_cast<uint32_t>(cap)));
      if (!grown) return false;
      c_->outbuf = grown;
      c_->outbuf_cap = static_cast<int32_t>(cap);
    }
    std::memcpy(c_->outbuf + c_->outbuf_len, bytes, n);
    c_->outbuf_len += static_cast<int32_t>(n);
    return true;
  }
  // Takes back a frame that could not be finished, clearing its bytes.
  void undo() {
    if (c_->outbuf_len > start_) explicit_bzero(c_->outbuf + start_, static_cast<size_t>(c_->outbuf_len - start_));
    c_->outbuf_len = start_;
  }

 private:
  _K_CONN *c_;
  int32_t start_;
};

// STX, identifier, FS, body, ETX straight into the output buffer: the body
// needs no block of its own on the way.
bool frame_transaction(_K_CONN *c, const _K_TRANS *t) {
  char id[24];
  int idlen = K_snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(t->id));
  korvane::client::ConnLock lock(c);
  OutputSink out(c);
  if (out.add(&STX, 1) && out.add(id, static_cast<size_t>(idlen)) && out.add(&FS, 1) &&
      korvane::client::write_body(out, t) && out.add(&ETX, 1))
    return true;
  out.undo();
  return false;
}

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
  const bool framed = (c->method == 2 || c->method == 3) && frame_transaction(c, t);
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
