// K_buf: a growable byte buffer whose data is always NUL-terminated.
#include <cstring>

#include "korvane_client.h"

namespace {

// Makes room for `n` more bytes plus the terminator. Sizes are computed in 64
// bits; a buffer that would pass the 32-bit size word is left unchanged.
bool reserve(K_buf *buf, uint64_t n) {
  uint64_t need = uint64_t{buf->length} + n + 1;
  // The need counts the terminator. With block size 1024, length 1020 and n 10, need is 1031 and
  // cap rounds up to 2048; with length 0 and n 5, cap is 1024.
  if (need <= buf->capacity && buf->data) return true;
  uint64_t step = buf->block_size ? buf->block_size : 1;
  uint64_t cap = (need + step - 1) / step * step;
  if (cap > UINT32_MAX) return false;
  auto *fresh = static_cast<char *>(K_malloc(static_cast<uint32_t>(cap)));
  if (!fresh) return false;
  // A null data block is always replaced by a fresh one, even when capacity looks large enough.
  if (buf->data) {
    // Only length bytes are copied, because the caller writes the terminator again after it
    // appends.
    std::memcpy(fresh, buf->data, buf->length);
    K_free(buf->data);
  }
  buf->data = fresh;
  buf->capacity = static_cast<uint32_t>(cap);
  return true;
}

}  // namespace

extern "C" {

K_buf *K_buf_create(void) {
  // Only the K_buf itself is allocated here; reserve makes the first data block on the first add.
  auto *buf = static_cast<K_buf *>(K_malloc(sizeof(K_buf)));
  if (!buf) return nullptr;
  *buf = K_buf{nullptr, 0, 0, 1024};
  return buf;
}

void K_buf_set_block_size(K_buf *buf, uint32_t step) {
  if (buf && step >= 1) buf->block_size = step;
}

void K_buf_add_bytes(K_buf *buf, const void *bytes, uint32_t count) {
  if (!buf || !bytes || count == 0) return;
  // When reserve fails, the bytes are dropped and the buffer keeps its old contents.
  if (!reserve(buf, count)) return;
  std::memcpy(buf->data + buf->length, bytes, count);
  buf->length += count;
  buf->data[buf->length] = '\0';
}

void K_buf_add_str(K_buf *buf, const char *text) {
  if (!text) return;
  size_t n = std::strlen(text);
  if (n > UINT32_MAX) return;
  K_buf_add_bytes(buf, text, static_cast<uint32_t>(n));
}

void K_buf_add_uint(K_buf *buf, unsigned long long value) {
  char digits[24];
  int n = K_snprintf(digits, sizeof digits, "%llu", value);
  K_buf_add_bytes(buf, digits, static_cast<uint32_t>(n));
}

// Returns the length after the append. That is the old length when reserve failed, and 0 for a
// null buffer.
uint32_t K_buf_add_byte(K_buf *buf, unsigned char byte) {
  if (!buf) return 0;
  K_buf_add_bytes(buf, &byte, 1);
  return buf->length;
}

uint32_t K_buf_len(K_buf *buf) { return buf ? buf->length : 0; }

char *K_buf_peek(K_buf *buf) { return buf ? buf->data : nullptr; }

// This only shortens: a length at or past the current one leaves the buffer as it is.
void K_buf_truncate(K_buf *buf, uint32_t length) {
  if (!buf || !buf->data || length >= buf->length) return;
  buf->length = length;
  buf->data[length] = '\0';
}

// With data given, the caller takes over the K_malloc block, which may be null if nothing was
// added, and must release it with K_free; only the K_buf struct is freed here.
void K_buf_finish(K_buf *buf, char **data, uint32_t *length) {
  if (!buf) return;
  if (data) *data = buf->data;
  else K_free(buf->data);
  if (length) *length = buf->length;
  K_free(buf);
}

void K_buf_cancel(K_buf *buf) {
  if (!buf) return;
  K_free(buf->data);
  K_free(buf);
}

// second is destroyed in every case, even when buf is null or the append fails.
void K_buf_merge(K_buf *buf, K_buf *second) {
  if (!second) return;
  if (buf && second->data) K_buf_add_bytes(buf, second->data, second->length);
  K_buf_cancel(second);
}

}  // extern "C"
