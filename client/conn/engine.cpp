// Library-wide state: the use count, the default CA file and the TLS-lock style.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/select.h>

#include <cstring>

#include "korvane_client.h"

extern "C" {

int K_Initialization_Count = 0;
char K_CaFilePath[1024] = "";
int K_SSLLOCK_STYLE = 0;

int K_InitSockets(void) { return 1; }  // nothing to start on this platform

int K_InitEngine_ex(int style) {
  if (++K_Initialization_Count == 1 && !K_InitSockets()) return 0;
  // OpenSSL 3 initialises itself and needs no error-string loading; this
  // keeps the call harmless when made again. OPENSSL_cleanup is never called,
  // so the engine may be started again after K_DestroyEngine.
  if (style != 1) OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  K_SSLLOCK_STYLE = style;
  return 1;
}

int K_InitEngine(const char *ca_file) {
  if (!K_InitEngine_ex(2)) return 0;
  if ((K_Initialization_Count == 1 || !K_CaFilePath[0]) && ca_file && *ca_file)
    K_strlcpy(K_CaFilePath, ca_file, sizeof K_CaFilePath);
  return 1;
}

void K_DestroyEngine(void) {
  if (--K_Initialization_Count > 0) return;
  K_Initialization_Count = 0;
  std::memset(K_CaFilePath, 0, sizeof K_CaFilePath);
  if (K_SSLLOCK_STYLE != 1) ERR_clear_error();
  if (K_SSLLOCK_STYLE == 2 && K_SSL_LOCKS) {
    for (int i = 0; i < K_NUM_SSL_LOCKS; ++i)
      if (K_SSL_mutexunreg) K_SSL_mutexunreg(K_SSL_LOCKS[i]);
    K_free(K_SSL_LOCKS);
    K_SSL_LOCKS = nullptr;
    K_NUM_SSL_LOCKS = 0;
    K_SSL_mutexreg = nullptr;
    K_SSL_mutexunreg = nullptr;
    K_SSL_mutexlock = nullptr;
    K_SSL_mutexunlock = nullptr;
    K_SSL_ThreadID = nullptr;
  }
  K_SSLLOCK_STYLE = 0;
}

int K_uwait(long microseconds) {
  if (microseconds < 0) microseconds = 0;
  timeval tv{microseconds / 1000000, microseconds % 1000000};
  select(0, nullptr, nullptr, nullptr, &tv);
  return 1;
}

}  // extern "C"
