// Closing sockets and dropping the TLS objects of a connection.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/conn/conn_internal.h"

namespace korvane::client {

void drop_link(_K_CONN *c, bool graceful) {
  if (auto *ssl = static_cast<SSL *>(c->ssl)) {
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

int K_SetNonBlock(int fd, int on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return 0;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) < 0 ? 0 : 1;
}

void K_closesocket(int fd, int graceful) {
  if (fd < 0) return;
  if (graceful) {
    K_SetNonBlock(fd, 0);
    shutdown(fd, SHUT_RDWR);
    K_uwait(10000);
  }
  close(fd);
}

}  // extern "C"
