// What a caller does while a network wait goes on. The engine's account
// queries install a hook that shows what is awaited on the status line (and
// so lets the window paint); every wait of the network layer then waits in
// slices and calls the hook between them. Per thread: a hook never runs on a
// thread that did not install it.
#pragma once

#include <chrono>

namespace korvane::net {

// `awaited` names what the wait is for: "connecting", "proxy", "secure
// connection", "connection check" or "answer".
using IdleHook = void (*)(const char *awaited);

// The longest single wait while a hook is installed; the hook runs at most
// every kIdleGap and at least after each slice that passed in vain.
constexpr std::chrono::milliseconds kIdleSlice{100};
constexpr std::chrono::milliseconds kIdleGap{50};

// Installs `hook` on this thread for the object's life, then the one before.
class IdleHookScope {
 public:
  explicit IdleHookScope(IdleHook hook);
  ~IdleHookScope();
  IdleHookScope(const IdleHookScope &) = delete;
  IdleHookScope &operator=(const IdleHookScope &) = delete;

 private:
  IdleHook outer_;
};

// Names what the waits in the object's life are for; the innermost wins,
// "answer" when none does.
class Awaiting {
 public:
  explicit Awaiting(const char *what);
  ~Awaiting();
  Awaiting(const Awaiting &) = delete;
  Awaiting &operator=(const Awaiting &) = delete;

 private:
  const char *outer_;
};

// The longest slice to wait now for `left` (milliseconds): all of it while
// no hook is installed.
int idle_slice(long long left);

// Called by a wait after a slice passed without the socket getting ready:
// runs the hook when one is installed, kIdleGap has passed since its last
// run, and this is not the hook's own call stack.
void idle();

}  // namespace korvane::net
