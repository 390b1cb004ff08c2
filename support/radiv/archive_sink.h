// Where the writer puts the archive's bytes: the descriptor itself, or one
// bzip2 stream on it. Both buffer, and both report the first failure.
#pragma once

#include <bzlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvane::radiv {

class ArchiveSink {
 public:
  virtual ~ArchiveSink() = default;
  // False on failure, with the reason in error().
  virtual bool write(const void *data, std::size_t len) = 0;
  // Flushes everything to the descriptor. False on failure.
  virtual bool finish() = 0;
  const std::string &error() const { return error_; }

 protected:
  explicit ArchiveSink(int fd) : fd_(fd) {}
  // Writes all of `len` bytes to the descriptor.
  bool write_fd(const char *data, std::size_t len);
  int fd_;
  std::string error_;
};

class PlainSink final : public ArchiveSink {
 public:
  explicit PlainSink(int fd) : ArchiveSink(fd) { buffer_.reserve(kBufferSize); }
  bool write(const void *data, std::size_t len) override;
  bool finish() override;

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  std::vector<char> buffer_;
};

// Block size 900k, the library's default work factor: the stream the
// descriptor interface's "w+" mode makes.
class Bzip2Sink final : public ArchiveSink {
 public:
  explicit Bzip2Sink(int fd);
  ~Bzip2Sink() override;
  bool ready() const { return ready_; }
  bool write(const void *data, std::size_t len) override;
  bool finish() override;

 private:
  bool pump(int action);
  static constexpr std::size_t kOutSize = 1 << 18;
  bz_stream strm_{};
  bool ready_ = false;
  std::vector<char> out_;
};

}  // namespace korvane::radiv
