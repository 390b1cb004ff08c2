// The lock that lets one installer run work at a time.
#pragma once

#include <string>

namespace korvane {

enum class RunLockResult { kHeld, kBusy, kHeldByOthers, kFailed };

// Takes flock(LOCK_EX | LOCK_NB) on `path` (a regular file, made 0600 when
// missing; an existing one becomes the effective user's and 0600 before the
// lock is tried) for the rest of the process: the descriptor stays open until exit,
// so a killed run never leaves a stale lock, and is close-on-exec, so no child
// tool keeps it. kHeld also when this process holds it already; kBusy when
// another process holds it; kHeldByOthers when another process holds it and
// the file was another user's or open to group or others before this call
// (that process may be any user's, not an installer run); kFailed with the
// system's error text in `err`.
RunLockResult hold_run_lock(const std::string &path, std::string &err);

}  // namespace korvane
