// A socket descriptor closed exactly once, by its owner.
#pragma once

#include <unistd.h>

#include <utility>

namespace korvane {

// Move-only holder of a descriptor, with -1 meaning none. The declared move constructor suppresses
// the copy members, so a descriptor never has two closers.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(OwnedFd &&other) noexcept : fd_(other.release()) {}
  OwnedFd &operator=(OwnedFd &&other) noexcept {
    // A self-move is skipped, since reset would close the descriptor it is about to take.
    if (this != &other) reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace korvane
