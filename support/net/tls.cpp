/*
 * Sets up an OpenSSL client on an already connected socket in four steps that callers run in
 * order. make_context loads ciphers, trust anchors and an optional client identity. make_session
 * attaches the socket through the MSG_NOSIGNAL BIO and sets SNI and the expected host. handshake
 * drives SSL_connect with poll until a deadline, and check_peer then reads the verification result
 * the handshake recorded without stopping on it. Each step reports the stage that failed through
 * TlsFailure.
 */
#include "support/net/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "support/net/idle.h"
#include "support/net/socket_bio.h"

namespace korvane::net {

namespace {

bool is_ip_literal(const std::string &host) {
  in_addr ip{};
  // Only dotted IPv4 text counts; an IPv6 literal is treated as a name.
  return ::inet_pton(AF_INET, host.c_str(), &ip) == 1;
}

// Returns false so that callers can write return fail(...), nullptr: the comma operator discards
// the false and yields the null pointer.
bool fail(TlsFailure &failure, TlsStage stage, std::string text = "") {
  failure = {stage, std::move(text)};
  return false;
}

}  // namespace

TlsContext make_context(const TlsOptions &options, TlsFailure &failure) {
  TlsContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return fail(failure, TlsStage::context), nullptr;
  if (options.cipher_list && SSL_CTX_set_cipher_list(ctx.get(), options.cipher_list) != 1)
    return fail(failure, TlsStage::context), nullptr;
  if (options.no_tickets) SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);
  if (options.read_ahead) SSL_CTX_set_read_ahead(ctx.get(), 1);
  // The chain is checked after the handshake (check_peer), so that a caller
  // can tell a handshake that failed from a server it does not trust.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  if (options.verify) {
    // An empty ca_file means the default paths, and a load failure stops the set-up only here,
    // where verification is asked for.
    const int loaded = options.ca_file.empty()
                           ? SSL_CTX_set_default_verify_paths(ctx.get())
                           : SSL_CTX_load_verify_locations(ctx.get(), options.ca_file.c_str(), nullptr);
    if (loaded != 1) return fail(failure, TlsStage::trust, "cannot load the trusted authorities"), nullptr;
  } else if (!options.ca_file.empty()) {
    // Nothing is decided on it: a file that does not load changes nothing.
    if (SSL_CTX_load_verify_locations(ctx.get(), options.ca_file.c_str(), nullptr) != 1) ERR_clear_error();
  }
  // The key is loaded before the certificate, and each file that fails to load stops the set-up at
  // its own stage.
  if (!options.key_file.empty() &&
      SSL_CTX_use_PrivateKey_file(ctx.get(), options.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
    return fail(failure, TlsStage::key), nullptr;
  if (!options.cert_file.empty() &&
      SSL_CTX_use_certificate_file(ctx.get(), options.cert_file.c_str(), SSL_FILETYPE_PEM) != 1)
    return fail(failure, TlsStage::cert), nullptr;
  return ctx;
}

TlsSession make_session(SSL_CTX *ctx, int fd, const TlsOptions &options, TlsFailure &failure) {
  TlsSession ssl(SSL_new(ctx));
  if (!ssl) return fail(failure, TlsStage::session), nullptr;
  BIO *bio = new_socket_bio(fd);
  // If this fails, the unique_ptr frees the session on return.
  if (!bio) return fail(failure, TlsStage::session), nullptr;
  // Both directions share the one BIO, and the session owns it from here, so it is freed with the
  // session.
  SSL_set_bio(ssl.get(), bio, bio);
  // Without AUTO_RETRY, a read that handled only non-application data returns WANT_READ, which the
  // poll loops on a non-blocking socket expect.
  SSL_clear_mode(ssl.get(), SSL_MODE_AUTO_RETRY);
  // Partial writes report how much went out, and the moving-buffer mode lets a retried write pass
  // the same data from a different address.
  SSL_set_mode(ssl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  const bool literal = is_ip_literal(options.host);
  // SNI is never sent for an IP literal, and an empty host sends none.
  if (!literal && !options.host.empty() && SSL_set_tlsext_host_name(ssl.get(), options.host.c_str()) != 1)
    return fail(failure, TlsStage::session), nullptr;
  if (options.verify) {
    // An IP literal is matched against the certificate's IP entries and a name through
    // SSL_set1_host. With verify on and an empty host there is nothing to expect, so the session
    // is refused.
    const bool expected = literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), options.host.c_str()) == 1
                                  : !options.host.empty() && SSL_set1_host(ssl.get(), options.host.c_str()) == 1;
    if (!expected) return fail(failure, TlsStage::session), nullptr;
  }
  return ssl;
}

bool handshake(SSL *ssl, int fd, Clock::time_point deadline, TlsFailure &failure) {
  const Awaiting awaiting("secure connection");
  for (;;) {
    // The queue is cleared on each turn so that SSL_get_error looks only at this call's errors.
    ERR_clear_error();
    const int r = SSL_connect(ssl);
    if (r == 1) return true;
    const int why = SSL_get_error(ssl, r);
    // Anything other than a need for more I/O, such as a closed connection or a protocol error,
    // ends the handshake.
    if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) break;
    // Waits for the direction OpenSSL asked for; a passed deadline counts as a failure like any
    // other.
    if (!wait_until(fd, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) break;
  }
  // The error queue is emptied so that later OpenSSL calls on this thread do not see these errors;
  // the failure carries no text.
  ERR_clear_error();
  return fail(failure, TlsStage::handshake);
}

bool check_peer(SSL *ssl, const TlsOptions &options, TlsFailure &failure) {
  X509 *cert = SSL_get0_peer_certificate(ssl);
  // A certificate is required even when verify is off.
  if (!cert) return fail(failure, TlsStage::verify, "no certificate");
  if (!options.verify) return true;
  // The result recorded during the handshake under SSL_VERIFY_NONE, covering both the chain and
  // the expected host or IP.
  const long result = SSL_get_verify_result(ssl);
  if (result != X509_V_OK) return fail(failure, TlsStage::verify, X509_verify_cert_error_string(result));
  return true;
}

}  // namespace korvane::net
