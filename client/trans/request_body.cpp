// The request body: key=value lines with the library's quoting, or PING.
#include <strings.h>

#include <cstring>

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
  bool add(const char *text) { return add(text, std::strlen(text)); }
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

bool add_value(Body &body, const char *value) {
  if (std::strchr(value, '"')) {
    if (!body.add("\"", 1)) return false;
    for (const char *p = value; *p; ++p) {
      if (*p == '"' && !body.add("\"", 1)) return false;
      if (!body.add(p, 1)) return false;
    }
    return body.add("\"", 1);
  }
  if (std::strpbrk(value, "\r\n,")) return body.add("\"", 1) && body.add(value) && body.add("\"", 1);
  return body.add(value);
}

bool is_ping(const _K_TRANS *t) {
  for (int32_t i = 0; i < t->param_count; ++i)
    if (!strcasecmp(t->params[i].key, "action") && !strcasecmp(t->params[i].value, "ping")) return true;
  return false;
}

}  // namespace

extern "C" {

// The body of a transaction in a new K_malloc block (NULL for an empty body).
char *K_SendTransaction(K_CONN *conn, unsigned long handle, uint32_t *length) {
  if (length) *length = 0;
  _K_TRANS *t = korvane::client::checked_trans(conn, handle);
  if (!t) return nullptr;
  Body body;
  if (is_ping(t)) {
    body.add("PING\r\n");
    return body.release(length);
  }
  for (int32_t i = 0; i < t->param_count; ++i) {
    if (!body.add(t->params[i].key) || !body.add("=", 1) || !add_value(body, t->params[i].value) ||
        !body.add("\r\n", 2))
      return nullptr;
  }
  return body.release(length);
}

}  // extern "C"
