// The one TLS client set-up of both clients: a context with the trust
// anchors (a CA file or the system store, which honours SSL_CERT_FILE), a
// session on a connected socket that expects a host name or IP address and
// sends the name as SNI, a handshake with a deadline, and the check of the
// peer's certificate. Every call's result is checked; each stage reports
// where it failed so that each client can word its own message.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "support/net/wait.h"

namespace korvane::net {

struct TlsOptions {
  std::string host;                 // name or IPv4 address the server must prove; a name goes as SNI
  bool verify = true;               // the certificate must chain to a trusted authority and name host
  std::string ca_file;              // PEM of trusted authorities; empty: the system trust store
  std::string key_file, cert_file;  // our own identity (PEM), when the server asks for one
  const char *cipher_list = nullptr;
  bool no_tickets = false;
  bool read_ahead = false;          // whole records per socket read (a caller that reads until WANT_READ)
};

enum class TlsStage { none, context, trust, key, cert, session, handshake, verify };

struct TlsFailure {
  TlsStage stage = TlsStage::none;
  std::string text;  // for verify: the verification library's reason
};

struct CtxFree {
  void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL *ssl) const { SSL_free(ssl); }
};
using TlsContext = std::unique_ptr<SSL_CTX, CtxFree>;
using TlsSession = std::unique_ptr<SSL, SslFree>;

// A client context; null with `failure` at context, trust, key or cert.
TlsContext make_context(const TlsOptions &options, TlsFailure &failure);

// A session on `fd` (which the caller keeps), writing with MSG_NOSIGNAL,
// taking partial writes, never retrying a read on its own; null with
// `failure` at session.
TlsSession make_session(SSL_CTX *ctx, int fd, const TlsOptions &options, TlsFailure &failure);

// The client handshake on a non-blocking socket, waiting with poll until
// `deadline`; false with `failure` at handshake.
bool handshake(SSL *ssl, int fd, Clock::time_point deadline, TlsFailure &failure);

// After the handshake, with verification asked for: true when the server
// presented a certificate that verified for the host; else false with
// `failure` at verify and the reason. Without verification: true when a
// certificate was presented.
bool check_peer(SSL *ssl, const TlsOptions &options, TlsFailure &failure);

}  // namespace korvane::net
