/*
 * Wraps one connected socket as a download connection. The constructor takes the descriptor into a
 * calloc'd zuvuv_conn and makes it non-blocking; start_tls may then lay a verified TLS session
 * over it. write_all and read go through TLS when conn_->ssl is set and straight through the
 * socket otherwise. Writes poll up to the idle time limit, while reads never wait and return
 * kAgain, leaving the wait to the caller through wait_readable and pending. Teardown always ends
 * in zuvuv_close, which frees the session, the socket, the context and the record.
 */
#include "support/download/transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/time_limits.h"
#include "support/net/tcp.h"
#include "support/net/tls.h"
#include "support/net/wait.h"

namespace korvane::download {

namespace {

SSL *ssl_of(const zuvuv_conn *c) { return static_cast<SSL *>(c->ssl); }

}  // namespace

Transport::Transport(int fd) {
  // calloc leaves ssl and ssl_ctx null, so every path runs as a plain socket until start_tls fills
  // them in.
  conn_ = static_cast<zuvuv_conn *>(std::calloc(1, sizeof(zuvuv_conn)));
  if (!conn_) {
    ::close(fd);
    throw std::bad_alloc();
  }
  conn_->socket = fd;
  // Non-blocking from here on: every wait is a poll with a limit.
  net::set_nonblocking(fd, true);
}

Transport::~Transport() { close(true); }

void Transport::close(bool fast) {
  // zuvuv_close frees the record, so conn_ is nulled and a second close, including the
  // destructor's, does nothing.
  if (conn_) zuvuv_close(conn_, fast ? 1 : 0);
  conn_ = nullptr;
}

bool Transport::start_tls(const std::string &host, char *err, size_t errlen) {
  net::TlsOptions options;
  options.host = host;
  options.cipher_list = "TLSv1+HIGH:!aNULL:!eNULL:!ADH:!SSLv2:RC4+RSA+SHA+MEDIUM:@STRENGTH";
  options.no_tickets = true;
  options.read_ahead = true;  // whole records per read call, not header and body apart
  net::TlsFailure failure;
  net::TlsContext ctx = net::make_context(options, failure);
  if (!ctx) {
    std::snprintf(err, errlen, "failed to initialize ssl ctx");
    return false;
  }
  net::TlsSession ssl = net::make_session(ctx.get(), conn_->socket, options, failure);
  // The context is stored before the session is checked, so zuvuv_close frees it even if session
  // creation or the handshake fails.
  conn_->ssl_ctx = ctx.release();
  if (!ssl) {
    std::snprintf(err, errlen, "failed to initialize ssl");
    return false;
  }
  conn_->ssl = ssl.release();
  const auto deadline = net::Clock::now() + std::chrono::seconds(time_limits().idle_seconds);
  if (!net::handshake(ssl_of(conn_), conn_->socket, deadline, failure)) {
    std::snprintf(err, errlen, "failed to connect using ssl");
    return false;
  }
  if (!net::check_peer(ssl_of(conn_), options, failure)) {
    std::snprintf(err, errlen, "failed to connect using ssl: certificate of %s not trusted: %s", host.c_str(),
                  failure.text.c_str());
    return false;
  }
  return true;
}

bool Transport::write_all(const char *data, size_t len) {
  // One deadline covers the whole write, so a peer that accepts a few bytes at a time is still cut
  // off after idle_seconds in total.
  const auto deadline = net::Clock::now() + std::chrono::seconds(time_limits().idle_seconds);
  while (len > 0) {
    long n;
    short wait = POLLOUT;
    if (SSL *ssl = ssl_of(conn_)) {
      const int r = SSL_write(ssl, data, static_cast<int>(len));
      n = r;
      if (r <= 0) {
        const int why = SSL_get_error(ssl, r);
        if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) return false;
        // A TLS write can need incoming data first, and then the poll waits for readability
        // instead.
        if (why == SSL_ERROR_WANT_READ) wait = POLLIN;
        n = 0;
      }
    } else {
      n = ::send(conn_->socket, data, len, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      // EAGAIN or EINTR counts as zero bytes sent and falls through to the poll.
      if (n < 0) n = 0;
    }
    data += n;
    len -= static_cast<size_t>(n);
    if (len == 0) break;
    // Example: with 10000 bytes of which 4096 were taken, 5904 remain, and the loop polls before
    // trying again.
    if (!net::wait_until(conn_->socket, wait, deadline)) return false;
  }
  return true;
}

bool Transport::pending() const {
  SSL *ssl = ssl_of(conn_);
  return ssl && SSL_pending(ssl) > 0;
}

bool Transport::wait_readable(int milliseconds) const { return net::wait_for(conn_->socket, POLLIN, milliseconds); }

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
    // An end or a failure met behind bytes already returned is answered here, without reading the
    // session again.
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
      // Nothing was gathered yet, so the status itself (kAgain, kEnd or kError) goes back to the
      // caller.
      if (got == 0) return r;
      // kAgain is not kept because more data may still arrive; only a final status is saved for
      // the next call.
      if (r != kAgain) deferred_ = r;
      break;
    }
    return static_cast<long>(got);
  }
  // Plain socket: a single recv, where 0 means the peer closed.
  const ssize_t n = ::recv(conn_->socket, buf, len, 0);
  if (n > 0) return n;
  if (n == 0) return kEnd;
  return (errno == EAGAIN || errno == EINTR) ? kAgain : kError;
}

}  // namespace korvane::download

extern "C" int zuvuv_close(zuvuv_conn *conn, int fast) {
  if (!conn) return 0;
  if (SSL *ssl = static_cast<SSL *>(conn->ssl)) {
    // A fast close skips the TLS shutdown alert and only frees the session.
    if (!fast) SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  if (conn->socket >= 0) ::close(conn->socket);
  // SSL_CTX_free does nothing on null, so a connection that never started TLS also passes here.
  SSL_CTX_free(static_cast<SSL_CTX *>(conn->ssl_ctx));
  std::free(conn);
  return 1;
}
