// The request body as a block of its own (K_SendTransaction).
#include "client/trans/request_body.h"

#include "client/conn/conn_internal.h"

namespace {

constexpr uint32_t kBodyStep = 4096;

class Body {
 public:
  ~Body() { K_free(data_); }
  bool add(const char *bytes, size_t n) {
    uint64_t need = uint64_t{len_} + n + 1;
    if (need > UINT32_MAX) return false;
    if (need > cap_) {
      uint64_t cap = (need / kBodyStep + 1) * kBodyStep;
      if (cap > UINT32_MAX) return false;
      auto *grown = static_cast<char *>(K_realloc(data_, static_cast<uint32_t>(cap)));
      if (!grown) return false;
      data_ = grown;
      cap_ = static_cast<uint32_t>(cap);
    }
    std::memcpy(data_ + len_, bytes, n);
    len_ += static_cast<uint32_t>(n);
    data_[len_] = '\0';
    return true;
  }
  char *release(uint32_t *length) {
    if (length) *length = len_;
    char *d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  char *data_ = nullptr;
  uint32_t len_ = 0, cap_ = 0;
};

}  // namespace

extern "C" {

// The body of a transaction in a new K_malloc block (NULL for an empty body).
char *K_SendTransaction(K_CONN *conn, unsigned long handle, uint32_t *length) {
  if (length) *length = 0;
  _K_TRANS *t = korvane::client::checked_trans(conn, handle);
  if (!t) return nullptr;
  Body body;
  if (!korvane::client::write_body(body, t)) return nullptr;
  return body.release(length);
}

}  // extern "C"
