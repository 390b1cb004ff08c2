// Transaction state, the answered list and deletion.
#include <cstdlib>

#include "client/conn/conn_internal.h"

using namespace korvane::client;

extern "C" {

// Returns the transaction's status field: 100 after K_TransNew, 1 once K_TransSend has run, and 2
// once K_Monitor matched an answer to it. A handle that fails the check gives 0, and a connection
// that is down gives -1.
int K_CheckStatus(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  ConnLock lock(*conn);
  return (*conn)->connected ? t->status : -1;
}

int K_TransInQueue(K_CONN *conn) {
  _K_CONN *c = record(conn);
  return c ? c->queue_count : 0;
}

// Gives 1 only when the output buffer is empty, meaning every framed byte has been written out by
// K_Monitor_IP.
int K_TransactionsSent(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  ConnLock lock(c);
  return c->outbuf_len == 0 ? 1 : 0;
}

// Makes two passes over the circular queue under one lock. The first counts answered (status 2)
// transactions and the second copies their handles, so the malloc'd array holds exactly count
// entries. With no answers or a NULL list, only the count comes back and *list is untouched; a
// failed allocation gives 0.
int K_CompleteAuthorizations(K_CONN *conn, unsigned long **list) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  ConnLock lock(c);
  int count = 0;
  _K_TRANS *t = c->queue;
  if (t) do {
      if (t->status == 2) ++count;
      t = t->next;
    } while (t != c->queue);
  if (count == 0 || !list) return count;
  auto *out = static_cast<unsigned long *>(std::malloc(sizeof(unsigned long) * static_cast<size_t>(count)));
  if (!out) return 0;
  int i = 0;
  t = c->queue;
  do {
    // Handles are transaction addresses, the same values K_TransNew hands out.
    if (t->status == 2) out[i++] = reinterpret_cast<unsigned long>(t);
    t = t->next;
  } while (t != c->queue);
  *list = out;
  return count;
}

unsigned long K_CompleteAuthorizations_index(unsigned long *list, int count, int index) {
  if (!list || index < 0 || index >= count) return 0;
  return list[index];
}

// Frees the list only when count is at least 1.
int K_FreeCompleteAuthorizations(unsigned long *list, int count) {
  if (!list || count < 1) return 0;
  std::free(list);
  return 1;
}

// Unlinks the transaction from the doubly linked ring. A ring of one (next pointing to itself)
// empties the queue, and removing the head makes its successor the head.
int K_DeleteTrans(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  _K_CONN *c = *conn;
  ConnLock lock(c);
  --c->queue_count;
  if (t->next == t) {
    c->queue = nullptr;
  } else {
    t->prev->next = t->next;
    t->next->prev = t->prev;
    if (c->queue == t) c->queue = t->next;
  }
  free_trans(t);
  return 1;
}

}  // extern "C"
