// Closing sockets and dropping the TLS objects of a connection.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/conn/conn_internal.h"
#include "support/net/tcp.h"

namespace korvane::client {

void drop_link(_K_CONN *c, bool graceful) {
  if (auto *ssl = static_cast<SSL *>(c->ssl)) {
    // A graceful drop sends the TLS close notice before freeing the object. Resetting ssl and fd
    // makes a second call a no-op.
    if (graceful) SSL_shutdown(ssl);
    SSL_free(ssl);
    c->ssl = nullptr;
  }
  if (c->fd != -1) {
    K_closesocket(c->fd, graceful ? 1 : 0);
    c->fd = -1;
  }
}

}  // namespace korvane::client

extern "C" {

int K_SetNonBlock(int fd, int on) { return korvane::net::set_nonblocking(fd, on != 0) ? 1 : 0; }

void K_closesocket(int fd, int graceful) {
  if (fd < 0) return;
  // A graceful close switches the socket back to blocking, shuts down both directions and waits 10
  // ms before closing.
  if (graceful) {
    K_SetNonBlock(fd, 0);
    shutdown(fd, SHUT_RDWR);
    K_uwait(10000);
  }
  close(fd);
}

}  // extern "C"
