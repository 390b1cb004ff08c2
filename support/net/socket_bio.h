// The TLS layer's socket: OpenSSL's own socket BIO, except that writes use
// send(MSG_NOSIGNAL), so a peer that has gone never raises SIGPIPE in the
// caller's process and no signal mask has to change per read or write.
#pragma once

#include <openssl/bio.h>

namespace korvane::net {

// A BIO on `fd` (not closed with the BIO), or nullptr.
BIO *new_socket_bio(int fd);

}  // namespace korvane::net
