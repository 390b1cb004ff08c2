/*
 * Implements the two archive sinks: PlainSink gathers small writes into a 64 KiB buffer before
 * they reach the descriptor, and Bzip2Sink passes every write through one bzip2 compression
 * stream, writing each output window as it fills. Both send bytes to the descriptor through
 * ArchiveSink::write_fd, which keeps strerror(errno) in error_ when the write fails. Callers issue
 * their writes in order and then call finish once. For Bzip2Sink, finish ends the stream with
 * BZ_FINISH. The constructor's init result sets ready_, and when it is false write and finish
 * refuse without touching the stream.
 */
#include "support/radiv/archive_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace korvane::radiv {

namespace {

const char *bzip2_error_text(int code) {
  switch (code) {
    case BZ_SEQUENCE_ERROR: return "SEQUENCE_ERROR";
    case BZ_PARAM_ERROR: return "PARAM_ERROR";
    case BZ_MEM_ERROR: return "MEM_ERROR";
    case BZ_DATA_ERROR: return "DATA_ERROR";
    case BZ_DATA_ERROR_MAGIC: return "DATA_ERROR_MAGIC";
    case BZ_IO_ERROR: return "IO_ERROR";
    case BZ_UNEXPECTED_EOF: return "UNEXPECTED_EOF";
    case BZ_OUTBUFF_FULL: return "OUTBUFF_FULL";
    case BZ_CONFIG_ERROR: return "CONFIG_ERROR";
    default: return "???";
  }
}

}  // namespace

bool ArchiveSink::write_fd(const char *data, std::size_t len) {
  // On failure the reason is read from errno as write_all left it, before any other call can
  // change it.
  if (korvane::write_all(fd_, data, len)) return true;
  error_ = std::strerror(errno);
  return false;
}

bool PlainSink::write(const void *data, std::size_t len) {
  const char *p = static_cast<const char *>(data);
  // Example: with 60000 bytes buffered, a 10000-byte write makes 70000 > 65536, so the 60000 go
  // out first and the 10000 are then buffered. A write of 65536 bytes or more goes straight to the
  // descriptor after the flush.
  if (buffer_.size() + len > kBufferSize) {
    if (!write_fd(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
    if (len >= kBufferSize) return write_fd(p, len);
  }
  buffer_.insert(buffer_.end(), p, p + len);
  return true;
}

bool PlainSink::finish() {
  // The buffer is cleared even on failure, so a second finish does not send the same bytes again.
  const bool ok = write_fd(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

Bzip2Sink::Bzip2Sink(int fd) : ArchiveSink(fd), out_(kOutSize) {
  const int ret = ::BZ2_bzCompressInit(&strm_, 9, 0, 0);
  // When init fails, ready_ stays false and the destructor skips BZ2_bzCompressEnd, because only
  // an initialized stream may be ended.
  ready_ = ret == BZ_OK;
  if (!ready_) error_ = bzip2_error_text(ret);
}

Bzip2Sink::~Bzip2Sink() {
  if (ready_) ::BZ2_bzCompressEnd(&strm_);
}

// Each pass gives the library a fresh 256 KiB window and writes what it produced. With BZ_RUN it
// returns once all input is used. With BZ_FINISH it loops until BZ_STREAM_END, because
// BZ_FINISH_OK means more output is still pending.
bool Bzip2Sink::pump(int action) {
  for (;;) {
    strm_.next_out = out_.data();
    strm_.avail_out = static_cast<unsigned>(out_.size());
    const int ret = ::BZ2_bzCompress(&strm_, action);
    const std::size_t produced = out_.size() - strm_.avail_out;
    // Negative codes are errors; the positive ones (RUN_OK, FINISH_OK, STREAM_END) mean progress.
    if (ret < 0) {
      error_ = bzip2_error_text(ret);
      return false;
    }
    if (produced > 0 && !write_fd(out_.data(), produced)) return false;
    if (action == BZ_RUN) {
      if (strm_.avail_in == 0) return true;
    } else if (ret == BZ_STREAM_END) {
      return true;
    }
  }
}

bool Bzip2Sink::write(const void *data, std::size_t len) {
  if (!ready_) return false;
  const char *p = static_cast<const char *>(data);
  while (len > 0) {
    // avail_in is 32 bits wide; feed larger pieces in parts.
    const unsigned part = len > (1u << 30) ? (1u << 30) : static_cast<unsigned>(len);
    strm_.next_in = const_cast<char *>(p);
    strm_.avail_in = part;
    if (!pump(BZ_RUN)) return false;
    p += part;
    len -= part;
  }
  return true;
}

bool Bzip2Sink::finish() {
  if (!ready_) return false;
  // Finishing with no input flushes what the stream still holds and writes the end-of-stream
  // marker.
  strm_.next_in = nullptr;
  strm_.avail_in = 0;
  return pump(BZ_FINISH);
}

}  // namespace korvane::radiv
