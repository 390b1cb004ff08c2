#include "support/net/wait.h"

#include <cerrno>

#include "support/net/idle.h"

namespace korvane::net {

bool wait_until(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int slice = idle_slice(left);
    const int r = ::poll(&p, 1, slice);
    if (r > 0) return true;
    if (r < 0) {
      if (errno != EINTR || left <= 0) return false;
      continue;
    }
    // Also after the last slice: callers that wait in short turns (20 ms)
    // call in again at once, and the hook's own gap spaces its runs.
    if (slice > 0) idle();
    if (left <= slice) return false;
  }
}

bool wait_for(int fd, short events, int milliseconds) {
  return wait_until(fd, events, Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds));
}

}  // namespace korvane::net
