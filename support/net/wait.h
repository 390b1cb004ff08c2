// Waiting on one socket with poll: no descriptor-number limit, interrupted
// waits resumed with the time that is left, and while an idle hook is
// installed (support/net/idle.h) slices of at most 100 ms with the hook
// called between them.
#pragma once

#include <poll.h>

#include <chrono>

namespace korvane::net {

using Clock = std::chrono::steady_clock;

// True when `events` (POLLIN, POLLOUT) became ready within `milliseconds`
// (0: a check without waiting). An error or hang-up on the socket counts as
// ready, so that the read or write that follows reports it.
bool wait_for(int fd, short events, int milliseconds);

// The same until `deadline`; false once it has passed.
bool wait_until(int fd, short events, Clock::time_point deadline);

}  // namespace korvane::net
