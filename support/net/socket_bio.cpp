/*
 * Builds a BIO method that copies OpenSSL's socket BIO for reading, control, creation and
 * destruction, but writes through send with MSG_NOSIGNAL. The method is made once and shared by
 * every BIO that new_socket_bio attaches to a descriptor.
 */
#include "support/net/socket_bio.h"

#include <sys/socket.h>

#include <cerrno>

namespace korvane::net {
namespace {

int write_nosignal(BIO *b, const char *buf, int n) {
  int fd = -1;
  BIO_get_fd(b, &fd);
  // errno is cleared so that BIO_sock_should_retry, which reads errno, cannot act on an older
  // value after a send that returned zero.
  errno = 0;
  int r = static_cast<int>(::send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL));
  BIO_clear_retry_flags(b);
  // Retry flags are cleared first and set again only for a transient failure, so SSL reports
  // WANT_WRITE for a full socket and an error otherwise.
  if (r <= 0 && BIO_sock_should_retry(r)) BIO_set_retry_write(b);
  return r;
}

BIO_METHOD *method() {
  static BIO_METHOD *m = [] {
    const BIO_METHOD *base = BIO_s_socket();
    BIO_METHOD *own = BIO_meth_new(BIO_TYPE_SOCKET, "korvane socket");
    // If allocation fails, the null is kept in the static as well, so every later call returns
    // null.
    if (!own) return own;
    BIO_meth_set_write(own, write_nosignal);
    BIO_meth_set_read(own, BIO_meth_get_read(base));
    BIO_meth_set_puts(own, BIO_meth_get_puts(base));
    BIO_meth_set_ctrl(own, BIO_meth_get_ctrl(base));
    BIO_meth_set_create(own, BIO_meth_get_create(base));
    BIO_meth_set_destroy(own, BIO_meth_get_destroy(base));
    return own;
  }();
  return m;
}

}  // namespace

BIO *new_socket_bio(int fd) {
  BIO_METHOD *m = method();
  BIO *b = m ? BIO_new(m) : nullptr;
  if (b) BIO_set_fd(b, fd, BIO_NOCLOSE);
  return b;
}

}  // namespace korvane::net
