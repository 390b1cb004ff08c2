// The printf family: descriptor and stream output through a 512-byte cache on
// the caller's stack, a caller's buffer, or a new K_buf string.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client/format/format_engine.h"
#include "korvane_client.h"

namespace {

using korvane::FormatSink;

// Gathers output and hands it to `emit` when the cache fills; after the first
// failed or short write every later write of the call is skipped.
template <typename Emit>
class CachedSink final : public FormatSink {
 public:
  // Each put copies into the 512-byte cache and flushes it whenever it fills. After that flush, a
  // remainder of 512 bytes or more is written straight through. With 1200 bytes into an empty
  // cache, 512 are cached and flushed, then 688 go out in one write.
  explicit CachedSink(Emit emit) : emit_(emit) {}
  void put(const char *bytes, size_t n) override {
    while (n > 0) {
      size_t k = n < sizeof cache_ - used_ ? n : sizeof cache_ - used_;
      std::memcpy(cache_ + used_, bytes, k);
      used_ += k;
      bytes += k;
      n -= k;
      if (used_ == sizeof cache_) {
        flush();
        if (n >= sizeof cache_) {
          write(bytes, n);
          return;
        }
      }
    }
  }
  // Called once more by cached_print after formatting, so a tail shorter than the cache is not
  // lost.
  void flush() {
    write(cache_, used_);
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  // After the first failed write every later write is skipped, and failed() reports it.
  void write(const char *bytes, size_t n) {
    if (failed_ || n == 0) return;
    if (!emit_(bytes, n)) failed_ = true;
  }
  Emit emit_;
  char cache_[512];
  size_t used_ = 0;
  bool failed_ = false;
};

// A failed write gives -1 even though formatting counted on; otherwise the engine's count is
// returned, which is -1 on overflow.
template <typename Emit>
int cached_print(Emit emit, const char *format, va_list ap) {
  CachedSink<Emit> sink(emit);
  int count = korvane::format_to(sink, format, ap);
  sink.flush();
  return sink.failed() ? -1 : count;
}

// Keeps one byte for the terminator and cuts anything beyond it, while format_to still counts the
// full length, as snprintf does.
class BufferSink final : public FormatSink {
 public:
  BufferSink(char *buf, size_t size) : buf_(buf), size_(size) {
    if (size_) buf_[0] = '\0';
  }
  void put(const char *bytes, size_t n) override {
    // A size of 0 takes nothing, so a NULL buffer with size 0 only measures.
    if (size_ == 0 || used_ >= size_ - 1) return;
    size_t k = n < size_ - 1 - used_ ? n : size_ - 1 - used_;
    std::memcpy(buf_ + used_, bytes, k);
    used_ += k;
    buf_[used_] = '\0';
  }

 private:
  char *buf_;
  size_t size_;
  size_t used_ = 0;
};

// Writer keeps every put at INT_MAX bytes or fewer, so the cast to uint32_t does not cut n.
class KBufSink final : public FormatSink {
 public:
  explicit KBufSink(K_buf *buf) : buf_(buf) {}
  void put(const char *bytes, size_t n) override {
    K_buf_add_bytes(buf_, bytes, static_cast<uint32_t>(n));
  }

 private:
  K_buf *buf_;
};

}  // namespace

extern "C" {

int K_vdprintf(int fd, const char *format, va_list ap) {
  // A short write counts as a failure and is not retried.
  auto emit = [fd](const char *bytes, size_t n) {
    return ::write(fd, bytes, n) == static_cast<ssize_t>(n);
  };
  return cached_print(emit, format, ap);
}

int K_dprintf(int fd, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = K_vdprintf(fd, format, ap);
  va_end(ap);
  return r;
}

// The library's standard output path is descriptor 0, as it always was.
int K_vprintf(const char *format, va_list ap) { return K_vdprintf(0, format, ap); }

int K_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = K_vdprintf(0, format, ap);
  va_end(ap);
  return r;
}

int K_vfprintf(FILE *stream, const char *format, va_list ap) {
  // A NULL stream answers -1 before anything is formatted.
  if (!stream) return -1;
  auto emit = [stream](const char *bytes, size_t n) {
    return std::fwrite(bytes, 1, n, stream) == n;
  };
  return cached_print(emit, format, ap);
}

int K_fprintf(FILE *stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = K_vfprintf(stream, format, ap);
  va_end(ap);
  return r;
}

int K_vsnprintf(char *buf, size_t size, const char *format, va_list ap) {
  if (!buf) size = 0;
  BufferSink sink(buf, size);
  int count = korvane::format_to(sink, format, ap);
  // Ends the buffer in its last byte as well, whatever the sink wrote.
  if (size) buf[size - 1] = '\0';
  return count;
}

int K_snprintf(char *buf, size_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = K_vsnprintf(buf, size, format, ap);
  va_end(ap);
  return r;
}

int K_vasprintf(char **out, const char *format, va_list ap) {
  K_buf *buf = K_buf_create();
  KBufSink sink(buf);
  int count = korvane::format_to(sink, format, ap);
  char *data = nullptr;
  uint32_t length = 0;
  K_buf_finish(buf, &data, &length);
  // On overflow the partial string is freed and *out gets NULL. The finished string is freed too
  // when out is NULL.
  if (count < 0) {  // a cut string is no answer
    K_free(data);
    data = nullptr;
  }
  if (out) *out = data;
  else K_free(data);
  return count;
}

int K_asprintf(char **out, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = K_vasprintf(out, format, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
