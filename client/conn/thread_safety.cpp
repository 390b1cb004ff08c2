// The caller's mutex callbacks: the connection mutex and the library-wide TLS
// locks. OpenSSL 3 locks internally and ignores locking callbacks, so the
// library-wide locks keep their contract (made, called, destroyed through the
// caller's callbacks) without being handed to OpenSSL.
#include <openssl/crypto.h>

#include "korvane_client.h"

extern "C" {

int K_NUM_SSL_LOCKS = 0;
void **K_SSL_LOCKS = nullptr;
K_mutexinit_fn K_SSL_mutexreg = nullptr;
K_mutex_fn K_SSL_mutexunreg = nullptr;
K_mutex_fn K_SSL_mutexlock = nullptr;
K_mutex_fn K_SSL_mutexunlock = nullptr;
K_threadid_fn K_SSL_ThreadID = nullptr;

int K_EnableThreadSafety(K_CONN *conn) {
  _K_CONN *c = conn ? *conn : nullptr;
  if (!c || !c->mutex_init || !c->mutex_destroy || !c->mutex_lock || !c->mutex_unlock) return 0;
  c->mutex = c->mutex_init();
  if (!c->mutex) return 0;
  if (K_SSLLOCK_STYLE == 2 && !K_SSL_LOCKS) {
    int n = CRYPTO_num_locks();
    if (n < 1) n = 1;
    K_SSL_LOCKS = static_cast<void **>(K_malloc(static_cast<uint32_t>(n * sizeof(void *))));
    for (int i = 0; i < n; ++i) K_SSL_LOCKS[i] = c->mutex_init();
    K_NUM_SSL_LOCKS = n;
    K_SSL_mutexreg = c->mutex_init;
    K_SSL_mutexunreg = c->mutex_destroy;
    K_SSL_mutexlock = c->mutex_lock;
    K_SSL_mutexunlock = c->mutex_unlock;
    K_SSL_ThreadID = c->thread_id;
  }
  return 1;
}

void K_SSL_locking_callback(int mode, int n, const char *, int) {
  if (!K_SSL_LOCKS || n < 0 || n >= K_NUM_SSL_LOCKS || K_SSLLOCK_STYLE != 2 || !K_SSL_mutexlock ||
      !K_SSL_mutexunlock)
    return;
  if (mode & 1) K_SSL_mutexlock(K_SSL_LOCKS[n]);
  else K_SSL_mutexunlock(K_SSL_LOCKS[n]);
}

}  // extern "C"
