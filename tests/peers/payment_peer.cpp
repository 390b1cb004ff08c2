// The peer's server side: one accept thread, one thread per connection.
#include "payment_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvane::peer {
namespace {

// These delimiters must match the ones frame() writes in the wire codec: STX before the id, FS
// between the id and the body, and ETX at the end.
constexpr char STX = 0x02, FS = 0x1c, ETX = 0x03;

// One accepted connection, plain or TLS; reads wait in short slices so that
// stop() is noticed.
class Link {
 public:
  // The Link takes ownership of fd and closes it when destroyed. TCP_NODELAY sends small frames at
  // once. Non-blocking mode makes every read and write return at once, so all waiting happens in
  // wait(), where the stop flag is checked.
  Link(int fd, SSL_CTX *ctx, const std::atomic<bool> &stopping) : fd_(fd), stopping_(stopping) {
    if (ctx) {
      ssl_ = SSL_new(ctx);
      SSL_set_fd(ssl_, fd_);
    }
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Link() {
    if (ssl_) SSL_free(ssl_);
    close(fd_);
  }
  // A plain connection has no handshake. For TLS, SSL_accept is retried and wait() polls for
  // whichever direction OpenSSL asks for. Any other error, or stop, gives false.
  bool handshake() {
    if (!ssl_) return true;
    for (;;) {
      int r = SSL_accept(ssl_);
      if (r == 1) return true;
      int e = SSL_get_error(ssl_, r);
      if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
      if (!wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return false;
    }
  }
  // Bytes read, 0 at end or error, -1 on stop.
  long read(char *buf, size_t n) {
    for (;;) {
      if (ssl_) {
        int r = SSL_read(ssl_, buf, static_cast<int>(n));
        if (r > 0) return r;
        int e = SSL_get_error(ssl_, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return 0;
        if (!wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return -1;
      } else {
        ssize_t r = ::recv(fd_, buf, n, 0);
        if (r > 0) return r;
        // recv answers 0 for an orderly close, which counts as the end. EAGAIN and EINTR mean
        // waiting for input and trying again; any other errno ends the read.
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) return 0;
        if (!wait(POLLIN)) return -1;
      }
    }
  }
  // The loop removes r sent bytes from the front until none are left. MSG_NOSIGNAL turns a write
  // to a closed socket into an error instead of SIGPIPE. A wait that ends because of stop makes
  // the write fail.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      long r;
      if (ssl_) {
        r = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        if (r <= 0) {
          int e = SSL_get_error(ssl_, static_cast<int>(r));
          if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
          if (!wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) return false;
          continue;
        }
      } else {
        r = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (r < 0) {
          if (errno != EAGAIN && errno != EINTR) return false;
          if (!wait(POLLOUT)) return false;
          continue;
        }
      }
      bytes.remove_prefix(static_cast<size_t>(r));
    }
    return true;
  }
  // Waits until the stop flag, in 50 ms slices; false on stop.
  bool wait(short events) {
    while (!stopping_) {
      pollfd p{fd_, events, 0};
      int r = poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }
  void idle_until_stop() {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  int fd_;
  SSL *ssl_ = nullptr;
  // This refers to Impl::stopping, so a Link must not outlive the Impl that made it.
  const std::atomic<bool> &stopping_;
};

}  // namespace

// mu guards received, raw, workers and options.script, which the accept thread, the connection
// threads and the test thread all touch. stopping and accepted are atomic and need no lock.
struct PaymentPeer::Impl {
  ~Impl() {
    // This closes the listening socket only if stop() has not already closed it and set it to -1.
    if (listen_fd >= 0) close(listen_fd);
    if (ctx) SSL_CTX_free(ctx);
  }
  Options options;
  SSL_CTX *ctx = nullptr;
  int listen_fd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> accepted{0};
  mutable std::mutex mu;
  std::vector<Request> received;
  std::string raw;
  std::thread acceptor;
  std::vector<std::thread> workers;

  // Each caller gets a copy taken under the lock, so set_script can replace the script while
  // connections are being served.
  Script script() const {
    std::lock_guard lock(mu);
    return options.script;
  }

  void accept_loop() {
    while (!stopping) {
      pollfd p{listen_fd, POLLIN, 0};
      // The 50 ms poll slice lets the loop notice stop() without waiting for a connection.
      if (poll(&p, 1, 50) <= 0) continue;
      // Close-on-exec: a server a test forks later must not hold our sockets
      // open, or a client would never see this side close.
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted;
      // The lock is needed because stop() swaps the worker list out while this thread may still
      // append to it.
      std::lock_guard lock(mu);
      workers.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    // A client that goes away mid-answer must not end the test process.
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    // A stall test needs a TLS context. A plain connection ignores stall_tls_handshake.
    Link link(fd, ctx, stopping);
    Script s = script();
    if (ctx && s.stall_tls_handshake) return link.idle_until_stop();
    if (!link.handshake()) return;
    std::string in, held;
    char buf[4096];
    for (;;) {
      long n = link.read(buf, sizeof buf);
      // End, error or stop all end the thread here, and the Link destructor closes the socket.
      if (n <= 0) return;
      {
        std::lock_guard lock(mu);
        // raw keeps every byte read, including junk and broken frames, before any framing is
        // applied.
        raw.append(buf, static_cast<size_t>(n));
      }
      in.append(buf, static_cast<size_t>(n));
      size_t etx;
      // Each complete frame up to ETX is taken out, and a partial frame stays in `in` for the next
      // read. For example, 0x02 "7" 0x1c "PING\r\n" 0x03 gives id 7 and ping true.
      while ((etx = in.find(ETX)) != std::string::npos) {
        std::string f = in.substr(0, etx);
        in.erase(0, etx + 1);
        size_t stx = f.find(STX), fs = f.find(FS);
        // A frame that lacks STX or FS, or has FS before STX, is dropped without an answer. Bytes
        // before STX are ignored.
        if (stx == std::string::npos || fs == std::string::npos || fs < stx) continue;
        Request r;
        r.id_text = f.substr(stx + 1, fs - stx - 1);
        r.id = std::strtoull(r.id_text.c_str(), nullptr, 10);
        r.body = f.substr(fs + 1);
        r.ping = r.body == "PING\r\n";
        if (!r.ping) r.pairs = decode_body(r.body);
        {
          std::lock_guard lock(mu);
          received.push_back(r);
        }
        // The script is read again for each request, so set_script takes effect on connections
        // that are already open.
        s = script();
        if (!answer(link, s, r, held)) return;
      }
    }
  }

  // Sleeps in short slices; false when stop() came first.
  bool pause(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stopping;
  }

  // A false return ends the connection. A true return keeps reading, even when nothing was sent.
  bool answer(Link &link, const Script &s, const Request &r, std::string &held) {
    std::string out;
    if (r.ping) {
      if (s.ping == Script::Ping::Never) return true;
      if (s.ping == Script::Ping::Late && !pause(s.ping_delay_ms)) return false;
      out = frame(r.id, "code=SUCCESS\r\nverbiage=PONG\r\n");
    } else {
      if (s.close_mid_request) return false;
      if (s.silent_requests) return true;
      out = frame(r.id, s.respond ? s.respond(r) : std::string("code=SUCCESS\r\n"));
    }
    // The prefixes go before the real answer in this order: junk, a frame with no FS, then an
    // answer for r.id plus 100000.
    std::string pre = s.junk_before;
    if (s.frame_without_fs) pre += std::string(1, STX) + "77" + ETX;
    if (s.unknown_id) pre += frame(r.id + 100000, "code=FAIL\r\n");
    out = pre + out;
    // The cut counts bytes of the whole output, prefixes included. The result of the write is
    // ignored because the connection closes anyway.
    if (!r.ping && s.cut_answer_at >= 0) {
      link.write(std::string_view(out).substr(0, static_cast<size_t>(s.cut_answer_at)));
      return false;
    }
    // Only one answer is held at a time. The next answer of any kind, a PING reply included,
    // carries the held one in front of it.
    if (s.merge_frames && !r.ping && held.empty()) {
      held = out;
      return true;
    }
    out = std::exchange(held, {}) + out;
    // Split mode writes one byte per write with a 200 µs pause, so the client receives each frame
    // across many reads.
    if (!s.split_frames) return link.write(out);
    for (char c : out) {
      if (!link.write(std::string_view(&c, 1))) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
};

PaymentPeer::PaymentPeer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.tls) {
    // The TLS context is built before the socket, so a bad certificate or key throws before
    // anything listens.
    impl_->ctx = SSL_CTX_new(TLS_server_method());
    if (!impl_->ctx ||
        SSL_CTX_use_certificate_chain_file(impl_->ctx, impl_->options.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(impl_->ctx, impl_->options.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("peer: cannot load certificate or key");
  }
  impl_->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The zeroed sin_port asks the kernel for a free loopback port, and getsockname then reads which
  // port was chosen.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (impl_->listen_fd < 0 || bind(impl_->listen_fd, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
      listen(impl_->listen_fd, 64) != 0 ||
      getsockname(impl_->listen_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
    throw std::runtime_error("peer: cannot listen");
  impl_->port = ntohs(a.sin_port);
  // The accept thread starts last, once the port and context are ready.
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

PaymentPeer::~PaymentPeer() { stop(); }

// exchange makes stop() run only once, including when the destructor calls it. The accept thread
// is joined first so that no worker is added afterwards. The workers are then moved out under the
// lock and joined outside it, because serve() takes mu and would block if joined while it is held.
void PaymentPeer::stop() {
  if (impl_->stopping.exchange(true)) return;
  impl_->acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mu);
    workers.swap(impl_->workers);
  }
  for (auto &t : workers) t.join();
  close(impl_->listen_fd);
  impl_->listen_fd = -1;
}

uint16_t PaymentPeer::port() const { return impl_->port; }

std::vector<Request> PaymentPeer::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}

std::string PaymentPeer::raw_received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->raw;
}

int PaymentPeer::connections() const { return impl_->accepted; }

void PaymentPeer::set_script(Script script) {
  std::lock_guard lock(impl_->mu);
  impl_->options.script = std::move(script);
}

}  // namespace korvane::peer
