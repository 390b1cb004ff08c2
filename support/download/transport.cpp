#include "support/download/transport.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/time_limits.h"

namespace korvane::download {

namespace {

SSL *ssl_of(const zuvuv_conn *c) { return static_cast<SSL *>(c->ssl); }

bool wait_for(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int r;
  do r = ::poll(&p, 1, milliseconds); while (r < 0 && errno == EINTR);
  return r > 0;
}

}  // namespace

Transport::Transport(int fd) {
  conn_ = static_cast<zuvuv_conn *>(std::calloc(1, sizeof(zuvuv_conn)));
  if (!conn_) {
    ::close(fd);
    throw std::bad_alloc();
  }
  conn_->socket = fd;
  // Non-blocking from here on: every wait is a poll with a limit.
  zuvuv_proxy_setnonblock(fd, 1);
}

Transport::~Transport() { close(true); }

void Transport::close(bool fast) {
  if (conn_) zuvuv_close(conn_, fast ? 1 : 0);
  conn_ = nullptr;
}

bool Transport::start_tls(const std::string &host, char *err, size_t errlen) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx || !SSL_CTX_set_cipher_list(ctx, "TLSv1+HIGH:!aNULL:!eNULL:!ADH:!SSLv2:RC4+RSA+SHA+MEDIUM:@STRENGTH")) {
    SSL_CTX_free(ctx);
    std::snprintf(err, errlen, "failed to initialize ssl ctx");
    return false;
  }
  conn_->ssl_ctx = ctx;
  SSL_CTX_set_options(ctx, SSL_OP_NO_SSLv2 | SSL_OP_NO_TICKET);
  SSL_CTX_set_read_ahead(ctx, 1);  // whole records per read call, not header and body apart
  SSL_CTX_set_default_verify_paths(ctx);  // honours SSL_CERT_FILE
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  SSL *ssl = SSL_new(ctx);
  if (!ssl || !SSL_set_fd(ssl, conn_->socket)) {
    SSL_free(ssl);
    std::snprintf(err, errlen, "failed to initialize ssl");
    return false;
  }
  conn_->ssl = ssl;
  in_addr ip{};
  const bool literal = ::inet_pton(AF_INET, host.c_str(), &ip) == 1;
  X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
  const bool named = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                             : SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
  if (!named) {
    std::snprintf(err, errlen, "failed to initialize ssl");
    return false;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limits().idle_seconds);
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(ssl);
    if (r == 1) return true;
    const int why = SSL_get_error(ssl, r);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if ((why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) && left.count() > 0 &&
        wait_for(conn_->socket, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, static_cast<int>(left.count())))
      continue;
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK)
      std::snprintf(err, errlen, "failed to connect using ssl: certificate of %s not trusted: %s", host.c_str(),
                    X509_verify_cert_error_string(verify));
    else
      std::snprintf(err, errlen, "failed to connect using ssl");
    return false;
  }
}

bool Transport::write_all(const char *data, size_t len) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limits().idle_seconds);
  while (len > 0) {
    long n;
    short wait = POLLOUT;
    if (SSL *ssl = ssl_of(conn_)) {
      const int r = SSL_write(ssl, data, static_cast<int>(len));
      n = r;
      if (r <= 0) {
        const int why = SSL_get_error(ssl, r);
        if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) return false;
        if (why == SSL_ERROR_WANT_READ) wait = POLLIN;
        n = 0;
      }
    } else {
      n = ::send(conn_->socket, data, len, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n < 0) n = 0;
    }
    data += n;
    len -= static_cast<size_t>(n);
    if (len == 0) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_for(conn_->socket, wait, static_cast<int>(left.count()))) return false;
  }
  return true;
}

bool Transport::pending() const {
  SSL *ssl = ssl_of(conn_);
  return ssl && SSL_pending(ssl) > 0;
}

bool Transport::wait_readable(int milliseconds) const { return wait_for(conn_->socket, POLLIN, milliseconds); }

long Transport::read_tls_once(char *buf, size_t len) {
  SSL *ssl = ssl_of(conn_);
  const int r = SSL_read(ssl, buf, static_cast<int>(std::min<size_t>(len, INT_MAX)));
  if (r > 0) return r;
  const int why = SSL_get_error(ssl, r);
  if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return kAgain;
  return why == SSL_ERROR_ZERO_RETURN ? kEnd : kError;
}

long Transport::read(char *buf, size_t len) {
  if (ssl_of(conn_)) {
    if (deferred_) return *deferred_;
    // One SSL_read answers one record at most (16 KiB): keep taking records
    // while they are there, so the caller handles the body in large pieces.
    ERR_clear_error();  // a read that fails stops the loop, so one clear serves it
    size_t got = 0;
    while (got < len) {
      const long r = read_tls_once(buf + got, len - got);
      if (r > 0) {
        got += static_cast<size_t>(r);
        continue;
      }
      if (got == 0) return r;
      if (r != kAgain) deferred_ = r;
      break;
    }
    return static_cast<long>(got);
  }
  const ssize_t n = ::recv(conn_->socket, buf, len, 0);
  if (n > 0) return n;
  if (n == 0) return kEnd;
  return (errno == EAGAIN || errno == EINTR) ? kAgain : kError;
}

}  // namespace korvane::download

extern "C" int zuvuv_close(zuvuv_conn *conn, int fast) {
  if (!conn) return 0;
  if (SSL *ssl = static_cast<SSL *>(conn->ssl)) {
    if (!fast) SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  if (conn->socket >= 0) ::close(conn->socket);
  SSL_CTX_free(static_cast<SSL_CTX *>(conn->ssl_ctx));
  std::free(conn);
  return 1;
}
