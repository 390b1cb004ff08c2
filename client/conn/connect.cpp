// K_Connect: plain TCP or TLS, the server-certificate rule and the PING check.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "client/conn/conn_internal.h"
#include "client/conn/socket_bio.h"
#include "platform/time_limits.h"

using namespace korvane::client;

namespace {

constexpr int kHandshakeAttempts = 6;
constexpr long kRetryWaitUs = 100000;

void free_tls(_K_CONN *c) {
  if (c->peer_cert) X509_free(static_cast<X509 *>(c->peer_cert));
  c->peer_cert = nullptr;
  if (c->ssl) SSL_free(static_cast<SSL *>(c->ssl));
  c->ssl = nullptr;
  if (c->ssl_ctx) SSL_CTX_free(static_cast<SSL_CTX *>(c->ssl_ctx));
  c->ssl_ctx = nullptr;
}

// Whatever a failed or lost connection left behind.
void clear_leftovers(_K_CONN *c) {
  drop_link(c, false);
  free_tls(c);
  K_free(c->inbuf);
  K_free(c->outbuf);
  c->inbuf = c->outbuf = nullptr;
  c->inbuf_len = c->inbuf_cap = c->inbuf_scan = c->outbuf_len = c->outbuf_cap = 0;
  c->connected = 0;
}

void tune_socket(int fd) {
  // Requests are small and answered one by one: do not hold them back.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Reads and writes never block: the input/output step waits with select.
  K_SetNonBlock(fd, 1);
}

// The client handshake on a non-blocking socket, within the time limit.
bool handshake(SSL *ssl, int fd) {
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::milliseconds(korvane::time_limits().tls_handshake_ms);
  for (;;) {
    int r = SSL_connect(ssl);
    if (r == 1) return true;
    int e = SSL_get_error(ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
}

// With certificate checking on, the name is checked too and sent as SNI.
void expect_host(SSL *ssl, const char *host) {
  in_addr ip{};
  if (inet_pton(AF_INET, host, &ip) == 1) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host);
    return;
  }
  SSL_set_tlsext_host_name(ssl, host);
  SSL_set1_host(ssl, host);
}

// One attempt: 1 connected, 0 handshake failed (try again), -1 stop.
int tls_attempt(K_CONN *conn, _K_CONN *c) {
  auto *ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    K_Set_Conn_Error(conn, "SSL_CTX_new() failed");
    return -1;
  }
  c->ssl_ctx = ctx;
  if (c->verify_cert && !c->ca_file[0]) SSL_CTX_set_default_verify_paths(ctx);
  else SSL_CTX_load_verify_locations(ctx, c->ca_file[0] ? c->ca_file : nullptr, nullptr);
  if (c->key_file[0] && SSL_CTX_use_PrivateKey_file(ctx, c->key_file, SSL_FILETYPE_PEM) != 1) {
    K_Set_Conn_Error(conn, "SSL_CTX_use_PrivateKey_file() failed");
    free_tls(c);
    return -1;
  }
  if (c->cert_file[0] && SSL_CTX_use_certificate_file(ctx, c->cert_file, SSL_FILETYPE_PEM) != 1) {
    K_Set_Conn_Error(conn, "SSL_CTX_use_certificate_file() failed");
    free_tls(c);
    return -1;
  }
  c->fd = K_ip_connect(conn);
  if (c->fd == -1) {
    free_tls(c);
    return -1;
  }
  tune_socket(c->fd);
  SSL *ssl = SSL_new(ctx);
  if (!ssl) {
    K_Set_Conn_Error(conn, "SSL_new() failed");
    return -1;
  }
  c->ssl = ssl;
  BIO *bio = new_socket_bio(c->fd);
  if (!bio) {
    K_Set_Conn_Error(conn, "SSL_set_fd() failed");
    return -1;
  }
  SSL_set_bio(ssl, bio, bio);
  SSL_clear_mode(ssl, SSL_MODE_AUTO_RETRY);
  SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (c->verify_cert) expect_host(ssl, c->host);
  if (handshake(ssl, c->fd)) return 1;
  drop_link(c, true);
  free_tls(c);
  K_uwait(kRetryWaitUs);
  return 0;
}

bool connect_tls(K_CONN *conn, _K_CONN *c) {
  int r = 0;
  for (int attempt = 0; attempt < kHandshakeAttempts && r == 0; ++attempt) r = tls_attempt(conn, c);
  if (r < 0) {
    // Stopped before the handshake: release what the attempt made.
    drop_link(c, false);
    free_tls(c);
    return false;
  }
  if (r == 0) {
    K_Set_Conn_Error(conn, "SSL Negotiation Failed");
    return false;
  }
  auto *ssl = static_cast<SSL *>(c->ssl);
  c->peer_cert = SSL_get1_peer_certificate(ssl);
  if (c->peer_cert && (!c->verify_cert || SSL_get_verify_result(ssl) == X509_V_OK)) return true;
  K_Set_Conn_Error(conn, "SSL Certificate verification failed");
  drop_link(c, true);
  free_tls(c);
  return false;
}

}  // namespace

extern "C" {

int K_VerifyPing(K_CONN *conn) {
  _K_CONN *c = record(conn);
  int saved = c->blocking;
  c->blocking = 0;
  bool ok = false;
  // K_Ping's steps, keeping the handle so that the PING is deleted in every case.
  unsigned long handle = K_TransNew(conn);
  K_TransKeyVal(conn, handle, "action", "ping");
  if (K_TransSend(conn, handle)) {
    auto *t = reinterpret_cast<_K_TRANS *>(handle);
    time_t start = time(nullptr);
    do {
      if (t->status == 2) {
        ok = true;
        break;
      }
      if (!K_Monitor_ex(conn, 20000)) break;
    } while (time(nullptr) - start < korvane::time_limits().ping_seconds);
  }
  c->blocking = saved;
  K_DeleteTrans(conn, handle);
  return ok ? 1 : 0;
}

int K_Connect(K_CONN *conn) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  if (c->method == -1) {
    K_Set_Conn_Error(conn, "Must set connectivity method before calling K_Connect");
    return 0;
  }
  clear_leftovers(c);
  if (c->method == 3) {
    if (!connect_tls(conn, c)) return 0;
  } else {
    c->fd = K_ip_connect(conn);
    if (c->fd == -1) return 0;
    tune_socket(c->fd);
  }
  c->connected = 1;
  if (c->verify_conn && !K_VerifyPing(conn)) {
    K_Set_Conn_Error(conn,
                     "Korvane did not respond to a PING request. Ensure proper port number and TALQ v2.1 or greater.");
    drop_link(c, true);
    free_tls(c);
    c->connected = 0;
    return 0;
  }
  return 1;
}

}  // extern "C"
