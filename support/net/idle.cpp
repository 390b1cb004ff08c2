/*
 * Keeps per-thread idle state and runs the installed hook between wait slices. The scope objects
 * save the previous hook or label and restore it when destroyed, so they must nest like a stack.
 * idle_slice caps each wait at kIdleSlice only while a hook is installed.
 */
#include "support/net/idle.h"

#include <algorithm>
#include <limits>

namespace korvane::net {

namespace {

using Clock = std::chrono::steady_clock;

struct IdleState {
  IdleHook hook = nullptr;
  const char *awaited = nullptr;
  Clock::time_point last_run{};
  bool running = false;  // the hook pumps the window: no second run from inside it
};

thread_local IdleState state;

}  // namespace

IdleHookScope::IdleHookScope(IdleHook hook) : outer_(state.hook) {
  state.hook = hook;
  state.last_run = Clock::now();
}

IdleHookScope::~IdleHookScope() { state.hook = outer_; }

Awaiting::Awaiting(const char *what) : outer_(state.awaited) { state.awaited = what; }

Awaiting::~Awaiting() { state.awaited = outer_; }

int idle_slice(long long left) {
  if (left <= 0) return 0;
  if (!state.hook) return static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
  return static_cast<int>(std::min<long long>(left, kIdleSlice.count()));
}

void idle() {
  if (!state.hook || state.running) return;
  const auto now = Clock::now();
  if (now - state.last_run < kIdleGap) return;
  state.running = true;
  // running blocks re-entry while the hook pumps the window. last_run is taken after the hook
  // returns, so the gap counts from the end of the hook.
  state.hook(state.awaited ? state.awaited : "answer");
  state.running = false;
  state.last_run = Clock::now();
}

}  // namespace korvane::net
