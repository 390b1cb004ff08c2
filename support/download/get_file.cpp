// One download: connect (directly, through SOCKS5 or to an HTTP proxy), send
// a GET, follow redirects, answer one 407, and stream the body to the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/c_boundary.h"
#include "platform/locked_file.h"
#include "platform/path_checks.h"
#include "platform/printable_text.h"
#include "platform/time_limits.h"
#include "support/download/body_writer.h"
#include "support/download/connection.h"
#include "support/download/download.h"
#include "support/download/free_space.h"
#include "support/download/transport.h"
#include "support/download/url_parts.h"
#include "support/http/chunk_stream.h"
#include "support/http/http_message.h"
#include "platform/unique_fd.h"
#include "support/proxy/proxy_layer.h"
#include "zuvuv.h"

namespace korvane::download {

namespace {

constexpr size_t kReadSize = 16384;              // the unit of reading and of progress reports
constexpr size_t kBodyReadSize = 8 * kReadSize;  // body reads: fewer calls, the same reports
constexpr size_t kMaxHead = 64 * 1024;        // a response head larger than this is refused
constexpr size_t kMaxErrorBody = 1024 * 1024; // bodies of answers we do not store
constexpr int kMaxRedirects = 5;
constexpr long long kLookEvery = 1024 * 1024;  // the most written between two looks at the room

using Clock = std::chrono::steady_clock;

struct MessageFree {
  void operator()(zuvuv_http_t *m) const { zuvuv_http_free(m); }
};
using Message = std::unique_ptr<zuvuv_http_t, MessageFree>;

std::string take_string(char *text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

class Download {
 public:
  Download(zuvuv_proxy_t handle, const char *user_agent, zuvuv_progress_t progress, char *err, size_t errlen)
      : handle_(handle), user_agent_(user_agent), progress_(progress), err_(err), errlen_(errlen) {}
  ~Download() { zuvuv_proxy_http_clear_authenticate(&auth_); }

  int run(const char *url, const char *dir, const char *file_name);

 private:
  int transfer(const char *url);
  bool open_file();
  bool unwritten_own_file() const;
  void drop_unwritten_file();
  template <typename... Args>
  bool fail(const char *fmt, Args... args) {
    if (err_ && errlen_) std::snprintf(err_, errlen_, fmt, args...);
    return false;
  }
  void report(long long total, long long so_far) const {
    if (progress_) progress_(static_cast<uint32_t>(total), static_cast<uint32_t>(so_far));
  }
  // Plain HTTP through an HTTP proxy: the proxy itself answers the GET
  // (HTTPS goes through a CONNECT tunnel, where the origin answers).
  bool through_http_proxy() const { return handle_ && handle_->type == 1 && !https_; }
  bool connect();
  std::string request_bytes();
  enum class Next { done, again, failed };
  Next exchange();
  Next handle_head(Message head, std::string &buffer);
  Next stream(std::string &buffer);
  Next take_body(const char *data, size_t len, std::string &buffer);
  Next take_chunks(const char *data, size_t len);
  bool finish_file(std::string &pending);
  bool write_part(const char *data, size_t len);
  bool fits(size_t len, long long &room);
  bool too_slow();
  bool room_for(long long bytes);
  Next restart_whole();
  Next redirect(const char *location);
  void drop_file() {
    file_.reset();
    ::unlink(path_.c_str());
  }

  zuvuv_proxy_t handle_;
  const char *user_agent_;
  zuvuv_progress_t progress_;
  char *err_;
  size_t errlen_;

  std::string dir_, path_;
  UniqueFd file_;
  // The file this download made, by device and inode; none when it was there.
  std::optional<std::pair<dev_t, ino_t>> made_;
  long long offset_ = 0;
  std::string host_, target_path_;
  int port_ = 0;
  bool https_ = false;
  std::unique_ptr<Transport> conn_;
  int redirects_ = 0;
  int tries_ = 0;
  zuvuv_proxy_auth auth_{};

  long long expected_ = 0, received_ = 0;
  // The room check of write_part: what may be written before the next look
  // (below zero: look before the next write), the room the first look of
  // this answer found, and the body bytes this answer wrote.
  long long unlooked_ = 0;
  std::optional<long long> first_room_;
  long long written_ = 0;
  bool chunked_ = false, to_end_ = false;
  http::ChunkStream chunks_;
  bool streaming_ = false;
  size_t body_start_ = 0;  // where the body begins in the read buffer, after the head
  Clock::time_point idle_since_;
  // The low-speed window: when it began and the bytes read since.
  Clock::time_point window_start_;
  long long window_bytes_ = 0;
};

bool Download::connect() {
  UniqueFd fd = connect_for_url(handle_, https_, host_.c_str(), port_, err_, errlen_);
  if (!fd) return false;
  conn_ = std::make_unique<Transport>(fd.release());
  // Through a proxy too, the TLS session is with the origin, which must prove its name.
  if (https_ && !conn_->start_tls(host_, err_, errlen_)) {
    conn_.reset();
    return false;
  }
  return true;
}

std::string Download::request_bytes() {
  Message msg(zuvuv_http_new());
  if (!msg || !zuvuv_http_set_version(msg.get(), 1)) return fail("could not set http version"), "";
  // The absolute form names a port that is not the scheme's own, so that a
  // proxy reaches the right one. In a tunnel the origin gets the origin form.
  const bool default_port = port_ == (https_ ? 443 : 80);
  const bool tunnelled = https_ && handle_ && handle_->type == 1;
  const std::string target = tunnelled ? target_path_
                                       : (https_ ? "https://" : "http://") + host_ +
                                             (default_port ? "" : ":" + std::to_string(port_)) + target_path_;
  if (target.size() > 254 || !zuvuv_http_set_hosttype(msg.get(), 0, target.c_str(), host_.c_str(), 0))
    return fail("could not set http hosttype/path"), "";
  if (offset_ != 0 &&
      !zuvuv_http_set_header(msg.get(), "Range", ("bytes=" + std::to_string(offset_) + "-").c_str(), 0))
    return fail("could not set http range header"), "";
  if (user_agent_ && *user_agent_ && !zuvuv_http_set_header(msg.get(), "User-Agent", user_agent_, 0))
    return fail("could not set http user agent to %s", user_agent_), "";
  if (through_http_proxy() && (auth_.scheme == 1 || auth_.scheme == 2)) {
    if (!auth_.uri) auth_.uri = strdup(target_path_.c_str());
    char *value = zuvuv_proxy_authorization_response_header(&auth_, handle_->user, handle_->password, "GET");
    const bool set = value && zuvuv_http_set_header(msg.get(), "Proxy-Authorization", value, 1);
    std::free(value);
    if (!set) return fail("could not generate http request"), "";
  }
  zuvuv_proxy_http_clear_authenticate(&auth_);
  char *bytes = zuvuv_http_gen_request(msg.get());
  if (!bytes) return fail("could not generate http request"), "";
  std::string out(bytes, static_cast<size_t>(zuvuv_http_get_request_len(msg.get())));
  std::free(bytes);
  return out;
}

bool Download::finish_file(std::string &pending) {
  conn_.reset();
  if (!write_part(pending.data(), pending.size())) return false;
  file_.reset();
  return true;
}

// Whether `len` more bytes fit in the room an ordinary user has on the
// file's disk; `room` is what the last look found. The room is looked at on
// the open file, and again only once 1 MiB more has been written, or half the
// room last found when that is less: a few hundred looks per GiB, never more
// written between two looks than the first of them found, and a second
// writer can take at most 1 MiB of the blocks kept for root meanwhile.
bool Download::fits(size_t len, long long &room) {
  const long long bytes = static_cast<long long>(len);
  if (bytes <= unlooked_) return true;
  const std::optional<long long> found = free_bytes(file_.get());
  if (!found) {  // the system cannot tell: a full disk still shows as one
    unlooked_ = kLookEvery;
    return true;
  }
  room = *found;
  if (!first_room_) first_room_ = room;
  unlooked_ = std::min(kLookEvery, room / 2);
  return room >= bytes;
}

// A write of body bytes. Each write must fit in the room an ordinary user
// has on the folder's disk: run as root, a body that does not end (no
// length, endless chunks) would otherwise go on into the blocks the file
// system keeps for root, which the system needs when its disk is full.
// What was written stays for a later resume; when the disk is full the
// message says so, since the file then holds space that the administrator
// may want back. A body of no announced length has no end to resume
// towards: what filled the disk is removed, and the message gives what it
// had received and the room the folder had before it.
bool Download::write_part(const char *data, size_t len) {
  if (len == 0) return true;
  long long room = 0;
  if (!fits(len, room)) {
    if (chunked_ || to_end_) {
      fail("not enough free space in %s: %lld bytes received of a body without a length, and the folder had "
           "%lld bytes free", dir_.c_str(), written_ + static_cast<long long>(len), *first_room_);
    } else {
      fail("not enough free space in %s: the download needs more than the %lld bytes free", dir_.c_str(), room);
    }
  } else {
    if (write_body(file_.get(), data, len, err_, errlen_)) {
      unlooked_ -= static_cast<long long>(len);
      written_ += static_cast<long long>(len);
      return true;
    }
    const int code = errno;
    if (code != ENOSPC && code != EDQUOT) return false;
  }
  const bool kept = !chunked_ && !to_end_ && !unwritten_own_file();
  if (!kept) drop_file();
  if (err_ && errlen_) {
    const std::string note = std::string(err_) + "; the partial file " + path_ +
                             (kept ? " stays for resuming" : " is removed");
    std::snprintf(err_, errlen_, "%s", note.c_str());
  }
  return false;
}

// Before a body of announced length is written: it must fit in what the
// folder's disk has free. Refused, nothing is written, and a file this
// download left empty goes.
bool Download::room_for(long long bytes) {
  const std::optional<std::string> no_room = no_room_for(dir_, bytes);
  if (!no_room) return true;
  conn_.reset();
  if (offset_ == 0) drop_file();
  return fail("%s", no_room->c_str());
}

// A resume the server cannot serve, and the kept bytes are not its whole
// file: they may be anything (a mirror that lied about the length, another
// file), so they go and the file is fetched whole. That request carries no
// Range, so a second 416 is an error: this happens once per download.
Download::Next Download::restart_whole() {
  conn_->close(false);
  conn_.reset();
  if (::ftruncate(file_.get(), 0) != 0) return fail("unable to write to disk: %s", std::strerror(errno)), Next::failed;
  offset_ = 0;
  return Next::done;
}

// Scheme, host and port come from the Location; a path keeps the origin.
Download::Next Download::redirect(const char *location) {
  if (!location || !*location) return fail("redirect had no location"), Next::failed;
  const std::optional<Origin> next = follow_location({https_, host_, port_, target_path_}, location);
  if (!next) return fail("invalid redirect location: '%s'", printable(location).c_str()), Next::failed;
  https_ = next->https;
  host_ = next->host;
  port_ = next->port;
  target_path_ = next->path;
  tries_ = 0;
  conn_->close(false);
  conn_.reset();
  return Next::done;
}

// Fewer than the limit's bytes over a whole window: the mirror is too slow to
// finish. Each full window starts the next.
bool Download::too_slow() {
  const TimeLimits &limits = time_limits();
  if (Clock::now() - window_start_ < std::chrono::seconds(limits.low_speed_seconds)) return false;
  if (window_bytes_ < limits.low_speed_bytes) {
    fail("timeout while reading (< %lld bytes in %d secs)", limits.low_speed_bytes, limits.low_speed_seconds);
    return true;
  }
  window_start_ = Clock::now();
  window_bytes_ = 0;
  return false;
}

// Chunked data goes to the file as it is decoded, never held a chunk at a time.
Download::Next Download::take_chunks(const char *data, size_t len) {
  const auto to_file = [this](const char *bytes, size_t n) { return write_part(bytes, n); };
  switch (chunks_.feed(data, len, to_file)) {
    case http::ChunkStream::Result::more:
      return Next::again;
    case http::ChunkStream::Result::done: {
      std::string nothing;
      return finish_file(nothing) ? Next::done : Next::failed;
    }
    case http::ChunkStream::Result::malformed:
      return fail("invalid chunk size"), Next::failed;
    case http::ChunkStream::Result::sink_failed:
      break;
  }
  return Next::failed;
}

// Streams body bytes in `buffer` to the file; done at the end of the body.
Download::Next Download::stream(std::string &buffer) {
  if (chunked_) {
    const Next next = take_chunks(buffer.data(), buffer.size());
    buffer.clear();
    return next;
  }
  if (!to_end_ && received_ >= expected_) {
    // Never more than the announced length reaches the file.
    buffer.resize(buffer.size() - static_cast<size_t>(received_ - expected_));
    return finish_file(buffer) ? Next::done : Next::failed;
  }
  const bool written = write_part(buffer.data(), buffer.size());
  buffer.clear();
  return written ? Next::again : Next::failed;
}

// The body bytes of one read, handled in steps of kReadSize exactly as that
// many 16 KiB reads would be: each step is written and reported. A plain or
// chunked body goes from the read buffer to the file without a copy.
Download::Next Download::take_body(const char *data, size_t len, std::string &buffer) {
  for (size_t at = 0; at < len; at += kReadSize) {
    const size_t step = std::min(kReadSize, len - at);
    received_ += static_cast<long long>(step);
    Next next;
    if (chunked_) {
      next = take_chunks(data + at, step);
    } else if (!buffer.empty() || (!to_end_ && received_ >= expected_)) {
      buffer.append(data + at, step);
      next = stream(buffer);
    } else {
      next = write_part(data + at, step) ? Next::again : Next::failed;
    }
    if (next != Next::again) return next;
    report(expected_ + offset_, received_ + offset_);
  }
  return Next::again;
}

Download::Next Download::handle_head(Message msg, std::string &buffer) {
  const int code = msg->code;
  const char *reason = msg->reason ? msg->reason : "";
  if (code == 200 || code == 206) {
    const char *length = http::find_header(msg.get(), "Content-Length");
    const char *coding = http::find_header(msg.get(), "Transfer-Encoding");
    chunked_ = coding && http::iequals(coding, "chunked");
    const auto declared = length ? http::parse_length(length) : std::optional<long long>(0);
    if (!declared) return fail("http error: %d: invalid Content-Length", code), Next::failed;
    expected_ = chunked_ ? 0 : *declared;
    to_end_ = !chunked_ && !length;  // neither length nor chunks: the body ends with the connection
    if (length && !chunked_ && *declared == 0) {
      conn_.reset();
      drop_file();
      return fail("unable to retrieve content"), Next::failed;
    }
    // A 200 replaces the kept bytes, so the disk needs only what it adds to them.
    if (length && !chunked_ && !room_for(code == 200 ? *declared - offset_ : *declared)) return Next::failed;
    if (code == 200 && offset_ != 0) {
      // The server ignored the Range: its body is the whole file.
      if (::ftruncate(file_.get(), 0) != 0) return fail("unable to write to disk: %s", std::strerror(errno)), Next::failed;
      offset_ = 0;
    }
    buffer.erase(0, body_start_);
    streaming_ = true;
    received_ = static_cast<long long>(buffer.size());
    return stream(buffer);
  }
  if (code == 416 && offset_ > 0) {
    // Resuming a file that is already whole: the server says so in Content-Range.
    const char *range = http::find_header(msg.get(), "Content-Range");
    const std::string_view total = range && http::istarts_with(range, "bytes */") ? range + 8 : "";
    if (http::parse_length(total) == offset_) {
      conn_.reset();
      file_.reset();
      return Next::done;
    }
    buffer.clear();
    return restart_whole();
  }
  if (code == 407 && through_http_proxy()) {
    const bool framed = http::find_header(msg.get(), "Content-Length") || http::find_header(msg.get(), "Transfer-Encoding");
    if (!msg->complete) return Next::again;  // read the rest of its body first
    if (!zuvuv_proxy_http_parse_authenticate(msg.get(), &auth_))
      return fail("No acceptible proxy authentication method specified"), Next::failed;
    const char *connection = http::find_header(msg.get(), "Connection");
    if (!connection) connection = http::find_header(msg.get(), "Proxy-Connection");
    // Without framing, where its body ends is unknown: the connection cannot be reused.
    if ((connection && http::iequals(connection, "Close")) || !framed) {
      conn_->close(false);
      conn_.reset();
    }
    if (++tries_ > 1) return fail("proxy authentication failed"), Next::failed;
    buffer.clear();
    return Next::done;  // the caller sends the next attempt
  }
  if (code == 301 || code == 302) {
    if (++redirects_ > kMaxRedirects) return fail("maximum http redirects reached (%d)", kMaxRedirects), Next::failed;
    buffer.clear();
    return redirect(http::find_header(msg.get(), "Location"));
  }
  return fail("http error: %d: %s", code, reason), Next::failed;
}

// One request and its answer. done: the file is complete (conn_ and file_
// closed) or, with the file still open, another attempt follows.
Download::Next Download::exchange() {
  if (!conn_ && !connect()) return Next::failed;
  report(0, offset_);
  const std::string request = request_bytes();
  if (request.empty()) return Next::failed;
  if (!conn_->write_all(request.data(), request.size())) return fail("Failed to write data to http"), Next::failed;
  report(0, offset_);

  std::string buffer;
  bool streaming = false;
  const int idle_limit = time_limits().idle_seconds;
  idle_since_ = window_start_ = Clock::now();
  window_bytes_ = 0;
  std::vector<char> chunk(kBodyReadSize);
  for (;;) {
    // Read first and wait only when nothing is there: a busy transfer then
    // costs one read call per buffer, not a wait and a read. The head is read
    // 16 KiB at a time and parsed after each read; the body in larger reads.
    const long n = conn_->read(chunk.data(), streaming ? kBodyReadSize : kReadSize);
    if (n > 0) window_bytes_ += n;
    if (too_slow()) return Next::failed;
    if (n == Transport::kAgain) {
      if (!conn_->wait_readable(20)) {
        if (Clock::now() - idle_since_ > std::chrono::seconds(idle_limit))
          return fail("timeout while reading (> %d secs with no data)", idle_limit), Next::failed;
        report(expected_ + offset_, received_ + offset_);
      }
      continue;
    }
    if (n == Transport::kEnd && streaming && to_end_) {
      if (received_ == 0) {
        conn_.reset();
        drop_file();
        return fail("unable to retrieve content"), Next::failed;
      }
      return finish_file(buffer) ? Next::done : Next::failed;
    }
    if (n <= 0) return fail("lost connection to http"), Next::failed;
    idle_since_ = Clock::now();
    if (streaming) {
      const Next next = take_body(chunk.data(), static_cast<size_t>(n), buffer);
      if (next != Next::again) return next;
      continue;
    }
    buffer.append(chunk.data(), static_cast<size_t>(n));
    char parse_err[128];
    Message msg(http::parse(buffer.data(), static_cast<int>(std::min(buffer.size(), kMaxHead + kMaxErrorBody)), 1,
                            parse_err, sizeof parse_err, system_runtime(), &body_start_));
    if (!msg) {
      if (parse_err[0]) return fail("http error: %s", parse_err), Next::failed;
      if (buffer.size() > kMaxHead) return fail("http error: response head too large"), Next::failed;
      report(expected_ + offset_, received_ + offset_);
      continue;
    }
    if (buffer.size() > kMaxHead + kMaxErrorBody && msg->code != 200 && msg->code != 206)
      return fail("http error: %d: %s", msg->code, msg->reason ? msg->reason : ""), Next::failed;
    const Next next = handle_head(std::move(msg), buffer);
    if (next != Next::again) return next;
    streaming = streaming_;
    report(expected_ + offset_, received_ + offset_);
  }
}

int Download::run(const char *url, const char *dir, const char *file_name) {
  const size_t url_len = url ? std::strlen(url) : 0;
  if (url_len == 0 || url[url_len - 1] == '/') return fail("empty url");
  if (!dir || !*dir) return fail("empty path");
  const std::string_view name = file_name && *file_name ? std::string_view(file_name) : url_file_name(url);
  if (name.empty()) return fail("invalid url: cannot find filename");
  // A name the caller gives must stay in dir.
  if (!is_plain_file_name(name))
    return fail("invalid filename: '%s'", std::string(name).c_str());
  dir_ = dir;
  path_ = dir;
  if (path_.back() != '/') path_ += '/';
  path_ += name;

  if (!open_file()) return 0;
  const int done = transfer(url);
  if (!done) drop_unwritten_file();
  return done;
}

// The file is created here only when it is not there, so that a failure
// tells a file this download made from one it found (kept bytes to resume,
// or whatever else had the name).
bool Download::open_file() {
  const int flags = O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT;
  std::string why;
  file_.reset(open_locked(path_.c_str(), flags | O_EXCL, 0644, why));
  const bool made = static_cast<bool>(file_);
  if (!made) file_.reset(open_locked(path_.c_str(), flags, 0644, why));
  if (!file_) return fail("cannot open file: '%s'", path_.c_str());
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) return fail("cannot stat file: '%s': %s", path_.c_str(), std::strerror(errno));
  offset_ = st.st_size;
  if (made) made_ = std::make_pair(st.st_dev, st.st_ino);
  return true;
}

// A file this download made and that holds nothing: there is nothing in it
// to resume. What the download found there is never taken for one.
bool Download::unwritten_own_file() const {
  struct stat st {};
  return made_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
         std::make_pair(st.st_dev, st.st_ino) == *made_;
}

// A failed download (a refused redirect, an error status, a length it could
// not read) leaves no empty file of its own making.
void Download::drop_unwritten_file() {
  if (unwritten_own_file()) ::unlink(path_.c_str());
}

int Download::transfer(const char *url) {
  char *host = zuvuv_get_host_from_url(url);
  char *path = zuvuv_get_path_from_url(url);
  port_ = url_port(url);
  if (!host || !path || port_ == 0) {
    std::free(host);
    std::free(path);
    return fail("cannot find host/path/port in url");
  }
  host_ = take_string(host);
  target_path_ = take_string(path);
  https_ = zuvuv_get_ishttps_from_url(url);

  for (;;) {
    report(0, offset_);
    expected_ = received_ = 0;
    chunked_ = to_end_ = streaming_ = false;
    unlooked_ = written_ = 0;
    first_room_.reset();
    chunks_ = http::ChunkStream();
    const Next next = exchange();
    if (next == Next::failed) return 0;
    if (!file_) return 1;
  }
}

}  // namespace

int get_file(zuvuv_proxy_t handle, const char *url, const char *dir, const char *file_name, const char *user_agent,
             zuvuv_progress_t progress, char *err, size_t errlen) {
  return at_c_boundary(err, errlen, 0, [&] {
    Download download(handle, user_agent, progress, err, errlen);
    return download.run(url, dir, file_name);
  });
}

int get(zuvuv_proxy_t handle, char **urls, int count, const char *dir, const char *file_name, const char *user_agent,
        zuvuv_progress_t progress, char *err, size_t errlen) {
  if (count < 1 || !urls || !urls[0]) {
    if (err && errlen) std::snprintf(err, errlen, "invalid url(s)");
    return 0;
  }
  if (!dir || !*dir) {
    if (err && errlen) std::snprintf(err, errlen, "invalid path");
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const char *url = urls[i];
    if (!url) continue;
    if (std::strncmp(url, "https://", 8) == 0 || std::strncmp(url, "http://", 7) == 0) {
      if (get_file(handle, url, dir, file_name, user_agent, progress, err, errlen)) return 1;
      continue;
    }
    for (const char *scheme : {"https://", "http://"}) {
      const std::string full = scheme + std::string(url);
      if (full.size() >= 1024) {  // the 1024-byte area: refused, never cut
        if (err && errlen) std::snprintf(err, errlen, "invalid url(s)");
        continue;
      }
      if (get_file(handle, full.c_str(), dir, file_name, user_agent, progress, err, errlen)) return 1;
    }
  }
  return 0;
}

}  // namespace korvane::download

extern "C" {

int zuvuv_get_file(zuvuv_proxy_t handle, const char *url, const char *dir, const char *user_agent,
                   zuvuv_progress_t progress, char *err, size_t errlen) {
  return korvane::download::get_file(handle, url, dir, nullptr, user_agent, progress, err, errlen);
}

int zuvuv_get(zuvuv_proxy_t handle, char **urls, int count, const char *dir, const char *user_agent,
              zuvuv_progress_t progress, char *err, size_t errlen) {
  return korvane::download::get(handle, urls, count, dir, nullptr, user_agent, progress, err, errlen);
}

}  // extern "C"
