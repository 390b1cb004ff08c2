// Transactions: creation, the connection's circular queue, handle checks and
// the pair arrays.
#include <cstring>

#include "client/conn/conn_internal.h"

namespace korvane::client {
namespace {

// Bytes that would let a caller forge a frame: STX, FS and ETX.
bool has_frame_byte(const char *s) { return std::strpbrk(s, "\x02\x1c\x03") != nullptr; }

// Grows the array only when count is a multiple of 10: at count 0 it allocates 10 slots, and at
// count 10 it grows to 20. The size is computed in 64 bits and refused above UINT32_MAX, because
// K_realloc takes a 32-bit size. A NULL key or value is stored as an empty string.
bool append_pair(K_pair *&pairs, int32_t &count, const char *key, const char *value) {
  if (count % 10 == 0) {
    uint64_t bytes = (uint64_t{static_cast<uint32_t>(count)} + 10) * sizeof(K_pair);
    if (bytes > UINT32_MAX) return false;
    auto *grown = static_cast<K_pair *>(K_realloc(pairs, static_cast<uint32_t>(bytes)));
    if (!grown) return false;
    pairs = grown;
  }
  pairs[count].key = K_strdup(key ? key : "");
  pairs[count].value = K_strdup(value ? value : "");
  ++count;
  return true;
}

// Frees both strings of each pair, then the array itself.
void free_pairs(K_pair *pairs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    K_free(pairs[i].key);
    K_free(pairs[i].value);
  }
  K_free(pairs);
}

}  // namespace

// Turns a handle back into a pointer only after K_verify_trans_in_queue has accepted it.
_K_TRANS *checked_trans(K_CONN *conn, unsigned long handle) {
  return K_verify_trans_in_queue(conn, handle) ? reinterpret_cast<_K_TRANS *>(handle) : nullptr;
}

// The table has rows + 1 entries, indices 0 through rows, and each is freed before the table.
void free_trans(_K_TRANS *t) {
  free_pairs(t->params, t->param_count);
  free_pairs(t->resp, t->resp_count);
  K_free(t->raw);
  if (t->table) {
    for (int32_t r = 0; r <= t->rows; ++r) K_free(t->table[r]);
    K_free(t->table);
  }
  K_free(t);
}

}  // namespace korvane::client

using namespace korvane::client;

extern "C" {

int K_verify_trans_in_queue(K_CONN *conn, unsigned long handle) {
  _K_CONN *c = record(conn);
  // Handle 0 is never a transaction, whatever validate_id says.
  if (!c || handle == 0) return 0;
  // With validate_id off, any nonzero handle passes without a walk; with it on, the handle must
  // equal the address of a transaction in the ring.
  if (!c->validate_id) return 1;
  ConnLock lock(c);
  _K_TRANS *t = c->queue;
  if (!t) return 0;
  do {
    if (reinterpret_cast<unsigned long>(t) == handle) return 1;
    t = t->next;
  } while (t != c->queue);
  return 0;
}

// The new transaction is zeroed, marked 100 (not sent) and given the next id under the lock, then
// linked in front of the head, which is the tail of the ring. With ring A,B and head A, T gets
// next A and prev B, so the order becomes A,B,T.
unsigned long K_TransNew(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  auto *t = static_cast<_K_TRANS *>(K_malloc(sizeof(_K_TRANS)));
  std::memset(t, 0, sizeof *t);
  t->status = 100;
  {
    ConnLock lock(c);
    t->id = c->next_id++;
    ++c->created_count;
    if (!c->queue) {
      t->next = t->prev = t;
      c->queue = t;
    } else {
      _K_TRANS *head = c->queue;
      t->next = head;
      t->prev = head->prev;
      head->prev->next = t;
      head->prev = t;
    }
  }
  auto handle = reinterpret_cast<unsigned long>(t);
  // A connection timeout of 1 or more becomes the first request pair; a timeout of 30 gives
  // "timeout=30".
  if (c->timeout >= 1) {
    char text[24];
    K_snprintf(text, sizeof text, "%ld", static_cast<long>(c->timeout));
    K_TransParam_Add(conn, handle, "timeout", text);
  }
  return handle;
}

// Every request pair goes through here: a key or value that could forge a
// frame is refused.
int K_TransParam_Add(K_CONN *conn, unsigned long handle, const char *key, const char *value) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  // Keys also may not hold '=', CR or LF, because each pair is written as a key=value line. Values
  // may hold them, since add_value quotes such values.
  if (key && (has_frame_byte(key) || std::strpbrk(key, "=\r\n"))) return 0;
  if (value && has_frame_byte(value)) return 0;
  ConnLock lock(*conn);
  return append_pair(t->params, t->param_count, key, value) ? 1 : 0;
}

int K_TransKeyVal(K_CONN *conn, unsigned long handle, const char *key, const char *value) {
  return K_TransParam_Add(conn, handle, key, value);
}

// Has no handle check and takes no lock; the response splitter calls it with the transaction
// already found.
int K_add_resp_keyval(_K_TRANS *t, const char *key, const char *value) {
  if (!t) return 0;
  return append_pair(t->resp, t->resp_count, key, value) ? 1 : 0;
}

}  // extern "C"
