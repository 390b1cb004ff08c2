// K_Connect: plain TCP or TLS, the server-certificate rule and the PING check.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>

#include "client/conn/conn_internal.h"
#include "platform/time_limits.h"
#include "support/net/idle.h"
#include "support/net/tcp.h"
#include "support/net/tls.h"

using namespace korvane::client;
namespace net = korvane::net;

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
  // Reads and writes never block: the input/output step waits with poll.
  net::set_nonblocking(fd, true);
}

net::TlsOptions tls_options(const _K_CONN *c) {
  net::TlsOptions options;
  options.host = c->host;
  options.verify = c->verify_cert != 0;
  options.ca_file = c->ca_file;
  options.key_file = c->key_file;
  options.cert_file = c->cert_file;
  return options;
}

// One attempt: 1 connected, 0 handshake failed (try again), -1 stop.
int tls_attempt(K_CONN *conn, _K_CONN *c, const net::TlsOptions &options) {
  net::TlsFailure failure;
  net::TlsContext ctx = net::make_context(options, failure);
  switch (failure.stage) {
    case net::TlsStage::context:
      K_Set_Conn_Error(conn, "SSL_CTX_new() failed");
      return -1;
    case net::TlsStage::trust:  // with checking on, nothing could verify
      K_Set_Conn_Error(conn, "SSL Certificate verification failed");
      return -1;
    case net::TlsStage::key:
      K_Set_Conn_Error(conn, "SSL_CTX_use_PrivateKey_file() failed");
      return -1;
    case net::TlsStage::cert:
      K_Set_Conn_Error(conn, "SSL_CTX_use_certificate_file() failed");
      return -1;
    default:
      break;
  }
  c->fd = K_ip_connect(conn);
  if (c->fd == -1) return -1;
  tune_socket(c->fd);
  net::TlsSession ssl = net::make_session(ctx.get(), c->fd, options, failure);
  c->ssl_ctx = ctx.release();
  if (!ssl) {
    K_Set_Conn_Error(conn, "SSL_new() failed");
    return -1;
  }
  c->ssl = ssl.release();
  const auto deadline = net::Clock::now() + std::chrono::milliseconds(korvane::time_limits().tls_handshake_ms);
  if (net::handshake(static_cast<SSL *>(c->ssl), c->fd, deadline, failure)) return 1;
  drop_link(c, true);
  free_tls(c);
  K_uwait(kRetryWaitUs);
  net::idle();  // a server that drops every handshake at once still leaves the caller its turns
  return 0;
}

bool connect_tls(K_CONN *conn, _K_CONN *c) {
  const net::Awaiting awaiting("secure connection");
  const net::TlsOptions options = tls_options(c);
  int r = 0;
  for (int attempt = 0; attempt < kHandshakeAttempts && r == 0; ++attempt) r = tls_attempt(conn, c, options);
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
  net::TlsFailure failure;
  if (net::check_peer(ssl, options, failure)) return true;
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
  const korvane::net::Awaiting awaiting("connection check");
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
