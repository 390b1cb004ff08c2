// The connection record: defaults, setters, error text, destruction.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

#include "client/conn/client_runtime.h"
#include "client/conn/conn_internal.h"
#include "support/proxy/proxy_layer.h"

namespace korvane::client {

// Builds the text with K_vasprintf, which hands back NULL when the formatting fails. In that case
// the old error text stays; otherwise the old text is freed and replaced, so the record holds one
// error string at a time.
void set_error(_K_CONN *c, const char *format, ...) {
  if (!c) return;
  char *text = nullptr;
  va_list ap;
  va_start(ap, format);
  K_vasprintf(&text, format, ap);
  va_end(ap);
  if (!text) return;
  K_free(c->error_text);
  c->error_text = text;
}

}  // namespace korvane::client

using korvane::client::record;

extern "C" {

// Zero-fills the record so every pointer starts NULL, then sets the fields whose unset value is
// not zero. method -1 makes K_Connect refuse until K_SetIP or K_SetSSL has run, and fd -1 lets
// drop_link skip a socket that was never opened.
void K_InitConn(K_CONN *conn) {
  if (!conn) return;
  auto *c = static_cast<_K_CONN *>(K_malloc(sizeof(_K_CONN)));
  std::memset(c, 0, sizeof *c);
  c->method = -1;
  c->port = 65535;
  c->fd = -1;
  c->timeout = -1;
  c->verify_conn = 1;
  c->max_conn_time = 5;
  // A new connection starts with the library-wide CA file that K_InitEngine stored, if one was
  // given.
  if (K_CaFilePath[0]) K_strlcpy(c->ca_file, K_CaFilePath, sizeof c->ca_file);
  zuvuv_proxy_config_init(&c->proxy);
  *conn = c;
}

void K_DestroyConn(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return;
  while (c->queue) K_DeleteTrans(conn, reinterpret_cast<unsigned long>(c->queue));
  if (c->peer_cert) {
    X509_free(static_cast<X509 *>(c->peer_cert));
    c->peer_cert = nullptr;
  }
  // drop_link frees the SSL object and closes the socket, so the context is freed only once no SSL
  // object uses it.
  korvane::client::drop_link(c, true);
  if (c->ssl_ctx) {
    SSL_CTX_free(static_cast<SSL_CTX *>(c->ssl_ctx));
    c->ssl_ctx = nullptr;
  }
  if (c->mutex_destroy && c->mutex) c->mutex_destroy(c->mutex);
  K_free(c->inbuf);
  K_free(c->outbuf);
  K_free(c->error_text);
  // The proxy setters made these strings through client_runtime, so they are released through the
  // same runtime.
  korvane::proxy::config_free(&c->proxy, korvane::client::client_runtime());
  K_free(c);
  *conn = nullptr;
}

int K_SetIP(K_CONN *conn, const char *host, unsigned short port) {
  _K_CONN *c = record(conn);
  if (!c || !host) return 0;
  size_t n = std::strlen(host);
  // Takes hosts of 1 to 249 characters; unlike K_SetSSL, this function sets no error text when it
  // refuses.
  if (n < 1 || n > 249) return 0;
  K_strlcpy(c->host, host, sizeof c->host);
  // The host is stored before the port is checked, so port 0 still replaces the host but leaves
  // method unchanged.
  if (port == 0) return 0;
  c->port = port;
  c->method = 2;
  return 1;
}

int K_SetSSL(K_CONN *conn, const char *host, unsigned short port) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  if (!host || !*host || std::strlen(host) >= 250) {
    K_Set_Conn_Error(conn, "Invalid Host Name");
    return 0;
  }
  K_strlcpy(c->host, host, sizeof c->host);
  if (port == 0) {
    K_Set_Conn_Error(conn, "Invalid Port Number");
    return 0;
  }
  c->port = port;
  // Method 3 makes K_Connect take the TLS path, while K_SetIP's method 2 gives plain TCP.
  c->method = 3;
  return 1;
}

int K_SetSSL_CAfile(K_CONN *conn, const char *path) {
  // A NULL path stores an empty string, and the call answers 1 even for a NULL connection.
  if (_K_CONN *c = record(conn)) K_strlcpy(c->ca_file, path ? path : "", sizeof c->ca_file);
  return 1;
}

int K_SetSSL_Files(K_CONN *conn, const char *key_file, const char *cert_file) {
  if (_K_CONN *c = record(conn)) {
    if (key_file) K_strlcpy(c->key_file, key_file, sizeof c->key_file);
    if (cert_file) K_strlcpy(c->cert_file, cert_file, sizeof c->cert_file);
  }
  return 1;
}

int K_SetBlocking(K_CONN *conn, int flag) {
  if (_K_CONN *c = record(conn)) c->blocking = flag;
  return 1;
}

int K_SetTimeout(K_CONN *conn, int seconds) {
  if (_K_CONN *c = record(conn)) c->timeout = seconds;
  return 1;
}

int K_SetLogging(K_CONN *conn, int flag) {
  if (_K_CONN *c = record(conn)) c->logging = flag;
  return 1;
}

int K_ValidateIdentifier(K_CONN *conn, int flag) {
  if (_K_CONN *c = record(conn)) c->validate_id = flag;
  return 1;
}

void K_VerifyConnection(K_CONN *conn, int flag) {
  if (_K_CONN *c = record(conn)) c->verify_conn = flag;
}

void K_VerifySSLCert(K_CONN *conn, int flag) {
  if (_K_CONN *c = record(conn)) c->verify_cert = flag;
}

void K_MaxConnTimeout(K_CONN *conn, int seconds) {
  if (_K_CONN *c = record(conn)) c->max_conn_time = seconds;
}

int K_SetDropFile(K_CONN *, const char *) { return 0; }

// The record keeps ownership of the text, and the next error or K_DestroyConn frees it, so a
// caller that keeps it must copy it.
const char *K_ConnectionError(K_CONN *conn) {
  _K_CONN *c = record(conn);
  return c ? c->error_text : nullptr;
}

int K_Set_Conn_Error(K_CONN *conn, const char *text) {
  _K_CONN *c = record(conn);
  // NULL or empty text is refused, and the previous error text stays.
  if (!c || !text || !*text) return 0;
  char *copy = K_strdup(text);
  K_free(c->error_text);
  c->error_text = copy;
  return 1;
}

void K_lock(K_CONN *conn) {
  _K_CONN *c = record(conn);
  // Does nothing until K_EnableThreadSafety has made the mutex; these are the same checks ConnLock
  // makes.
  if (c && c->mutex_lock && c->mutex) c->mutex_lock(c->mutex);
}

void K_unlock(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (c && c->mutex_unlock && c->mutex) c->mutex_unlock(c->mutex);
}

// Only stores the callback. K_EnableThreadSafety needs the init, destroy, lock and unlock
// callbacks all registered before it makes the mutex.
int K_Register_mutexinit(K_CONN *conn, K_mutexinit_fn fn) {
  if (_K_CONN *c = record(conn)) c->mutex_init = fn;
  return 1;
}
int K_Register_mutexlock(K_CONN *conn, K_mutex_fn fn) {
  if (_K_CONN *c = record(conn)) c->mutex_lock = fn;
  return 1;
}
int K_Register_mutexunlock(K_CONN *conn, K_mutex_fn fn) {
  if (_K_CONN *c = record(conn)) c->mutex_unlock = fn;
  return 1;
}
int K_Register_mutexdestroy(K_CONN *conn, K_mutex_fn fn) {
  if (_K_CONN *c = record(conn)) c->mutex_destroy = fn;
  return 1;
}
int K_Register_threadid(K_CONN *conn, K_threadid_fn fn) {
  if (_K_CONN *c = record(conn)) c->thread_id = fn;
  return 1;
}

}  // extern "C"
