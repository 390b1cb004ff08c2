// One input/output step on the connection's socket or TLS link.
#include <errno.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "client/conn/conn_internal.h"
#include "client/trans/trace_file.h"
#include "support/net/wait.h"

namespace {

constexpr int kReadBlock = 1024;
constexpr int kMaxReads = 257;
constexpr uint64_t kSocketBufferStep = 131072;
// A peer that sends this much without completing a frame is cut off.
constexpr uint64_t kInputBufferCap = 16u * 1024 * 1024;

struct TraceCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using Trace = std::unique_ptr<FILE, TraceCloser>;

// poll, not select: a descriptor above FD_SETSIZE is waited on like any other.
int wait_for(int fd, long wait_us, bool write) {
  if (fd < 0) return 0;
  return korvane::net::wait_for(fd, write ? POLLOUT : POLLIN, static_cast<int>((wait_us + 999) / 1000)) ? 1 : 0;
}

constexpr long kNotWritable = -2;

// Bytes written, 0 when the link would block after all, -1 when it is lost,
// kNotWritable when the socket takes nothing at once. Sockets are written
// without waiting (a TLS socket is non-blocking from its connect on): a
// write that would block is the same answer as a zero-wait check that finds
// the socket not writable, without the extra system call, and a partly full
// socket buffer takes what fits instead of holding the caller until the
// peer reads.
long write_pending(_K_CONN *c) {
  if (c->method == 3) {
    auto *ssl = static_cast<SSL *>(c->ssl);
    if (!ssl) return -1;
    int r = SSL_write(ssl, c->outbuf, c->outbuf_len);
    if (r > 0) return r;
    // Part of a record may have gone: the TLS object keeps it and the next
    // step's SSL_write (same leading bytes, moved buffer allowed) goes on.
    int e = SSL_get_error(ssl, r);
    return (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) ? kNotWritable : -1;
  }
  long r = ::send(c->fd, c->outbuf, static_cast<size_t>(c->outbuf_len), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (r < 0 && errno == ENOTSOCK) {  // not a socket: wait-free check, then one write
    if (!K_CheckWrite_select(c->fd, 0)) return kNotWritable;
    r = K_write_socket("K_Monitor_IP", 12, c->outbuf, static_cast<size_t>(c->outbuf_len), c->fd);
  }
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return kNotWritable;
  return r;
}

// Bytes read, 0 when nothing is there after all, -1 when the link is lost.
long read_block(_K_CONN *c, char *buf) {
  if (c->method == 3) {
    auto *ssl = static_cast<SSL *>(c->ssl);
    if (!ssl) return -1;
    int r = SSL_read(ssl, buf, kReadBlock);
    if (r > 0) return r;
    // A session ticket or other record without application data.
    int e = SSL_get_error(ssl, r);
    return (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) ? 0 : -1;
  }
  long r = K_read_socket("K_Monitor_IP", 12, buf, kReadBlock, c->fd);
  if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return r > 0 ? r : -1;
}

// A plain socket's bytes when they are there already, without waiting:
// bytes read, 0 when none are ready, -1 when the link is lost, -2 when the
// descriptor is not a socket (the caller waits and reads instead).
long read_ready(_K_CONN *c, char *buf) {
  long r = ::recv(c->fd, buf, kReadBlock, MSG_DONTWAIT);
  if (r > 0) return r;
  if (r == 0) return -1;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return errno == ENOTSOCK ? -2 : -1;
}

// One read of the step: waits (up to wait_us) only while no byte is ready.
// `first` is the step's first read, which follows a request just written,
// so its answer is rarely there yet: it waits first rather than try a read
// that would only come back empty.
long next_read(_K_CONN *c, char *buf, long wait_us, bool first) {
  if (c->method == 3) {
    bool buffered = c->ssl && SSL_pending(static_cast<SSL *>(c->ssl)) > 0;
    if (!buffered && !K_CheckRead_select(c->fd, wait_us)) return 0;
    return read_block(c, buf);
  }
  if (!first || wait_us == 0) {
    long r = read_ready(c, buf);
    if (r != 0 && r != -2) return r;
    if (r == 0 && wait_us == 0) return 0;
  }
  if (!K_CheckRead_select(c->fd, wait_us)) return 0;
  return read_block(c, buf);
}

bool append_input(_K_CONN *c, const char *bytes, long n) {
  uint64_t need = uint64_t(c->inbuf_len) + uint64_t(n);
  if (need > kInputBufferCap) return false;
  if (need > uint64_t(c->inbuf_cap)) {
    uint64_t cap = (need / kSocketBufferStep + 1) * kSocketBufferStep;
    auto *grown = static_cast<char *>(K_realloc(c->inbuf, static_cast<uint32_t>(cap)));
    if (!grown) return false;
    c->inbuf = grown;
    c->inbuf_cap = static_cast<int32_t>(cap);
  }
  std::memcpy(c->inbuf + c->inbuf_len, bytes, static_cast<size_t>(n));
  c->inbuf_len += static_cast<int32_t>(n);
  return true;
}

}  // namespace

using namespace korvane::client;

extern "C" {

int K_CheckWrite_select(int fd, long wait_us) { return wait_for(fd, wait_us, true); }
int K_CheckRead_select(int fd, long wait_us) { return wait_for(fd, wait_us, false); }

// MSG_NOSIGNAL: a peer that has gone is a lost link, not a SIGPIPE for the
// caller's process.
long K_write_socket(const char *, int, const void *buf, size_t len, int fd) {
  ssize_t r = ::send(fd, buf, len, MSG_NOSIGNAL);
  if (r < 0 && errno == ENOTSOCK) r = ::write(fd, buf, len);
  return r;
}
long K_read_socket(const char *, int, void *buf, size_t len, int fd) { return ::read(fd, buf, len); }

int K_Monitor_IP(K_CONN *conn, long wait_us) {
  _K_CONN *c = record(conn);
  if (!c) return 0;
  if (wait_us < 0) wait_us = 0;
  if (wait_us > 999999) wait_us = 999999;
  Trace trace(c->logging ? open_trace() : nullptr);
  if (trace) std::fputs("Looking to write\n", trace.get());
  bool lost = false;
  {
    ConnLock lock(c);
    if (c->outbuf_len > 0) {
      const int32_t pending = c->outbuf_len;
      long w = write_pending(c);
      if (w == -1) {
        lost = true;
      } else if (w >= 0) {
        if (trace) {
          std::fprintf(trace.get(), "Wrote %d bytes\n", pending);
          K_output_buffer(trace.get(), "WROTE", reinterpret_cast<unsigned char *>(c->outbuf), pending);
        }
        // The block is kept for the next request (a 128 KiB block cleared and
        // released per transaction costs more than the whole exchange);
        // bytes that have gone out are cleared at once instead.
        if (w >= pending) {
          explicit_bzero(c->outbuf, static_cast<size_t>(pending));
          c->outbuf_len = 0;
        } else if (w > 0) {
          std::memmove(c->outbuf, c->outbuf + w, static_cast<size_t>(pending - w));
          explicit_bzero(c->outbuf + pending - w, static_cast<size_t>(w));
          c->outbuf_len = pending - static_cast<int32_t>(w);
        }
      }
    }
  }
  if (trace) std::fputs("Looking to read\n", trace.get());
  if (!lost) {
    ConnLock lock(c);
    char buf[kReadBlock];
    for (int i = 0; i < kMaxReads; ++i) {
      long n = next_read(c, buf, wait_us, i == 0);
      if (n == 0) break;
      if (trace) {
        std::fprintf(trace.get(), "Read %d bytes\n", static_cast<int>(n));
        if (n > 0) K_output_buffer(trace.get(), "READ", reinterpret_cast<unsigned char *>(buf), static_cast<int>(n));
      }
      if (n < 0 || !append_input(c, buf, n)) {
        lost = true;
        break;
      }
      if (trace) {
        std::fprintf(trace.get(), "Full inbuffer size: %d\n", c->inbuf_len);
        K_output_buffer(trace.get(), "FULL INBUF", reinterpret_cast<unsigned char *>(c->inbuf), c->inbuf_len);
      }
      if (n < kReadBlock) break;
    }
  }
  return lost ? 0 : 1;
}

}  // extern "C"
