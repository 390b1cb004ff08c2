// The lock that lets one installer run work at a time.
#pragma once

#include <optional>
#include <string>

#include "platform/lock_holder.h"

namespace korvane {

enum class RunLockResult { kHeld, kBusy, kHeldByOthers, kFailed };

// Takes flock(LOCK_EX | LOCK_NB) on `path` (a regular file, made 0600 when
// missing; an existing one becomes the effective user's and 0600 before the
// lock is tried) for the rest of the process: the descriptor stays open until exit,
// so a killed run never leaves a stale lock, and is close-on-exec, so no child
// tool keeps it. kHeld also when this process holds it already. When another
// process holds it, `holder` names that process where /proc tells: kBusy when
// it is a run of this program as root or this user, kHeldByOthers when it is
// any other process (a user who opened the file while it was open to others
// keeps the descriptor). Without a holder found: kHeldByOthers when the file
// was another user's or open to group or others before this call, else
// kBusy. kFailed with the system's error text in `err`.
RunLockResult hold_run_lock(const std::string &path, std::string &err,
                            std::optional<LockHolder> &holder);

}  // namespace korvane
