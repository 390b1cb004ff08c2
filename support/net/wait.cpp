#include "support/net/wait.h"

#include <cerrno>

namespace korvane::net {

bool wait_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r > 0) return true;
    if (r == 0 || errno != EINTR || left <= 0) return false;
  }
}

bool wait_for(int fd, short events, int milliseconds) {
  return wait_until(fd, events, Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds));
}

}  // namespace korvane::net
