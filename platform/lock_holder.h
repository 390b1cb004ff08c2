// Which process holds a lock on a file, for the message that names it.
#pragma once

#include <sys/types.h>

#include <optional>

namespace korvane {

struct LockHolder {
  pid_t pid = 0;
  std::optional<uid_t> user;  // its effective user, when /proc tells
  bool runs_this_program = false;  // its program file is this process's, or a copy of it
};

// The process that holds a flock or lock on the file open at `fd`, found in
// the kernel's list of locks (/proc/locks) by the file's device and inode.
// That list names the process that took the lock, which may have ended while
// another one it shared the descriptor with holds it on (a shell that ran
// flock(1) on its descriptor): then the process whose descriptor of the file
// carries the lock (/proc/PID/fdinfo) is the holder. None when neither tells.
std::optional<LockHolder> lock_holder(int fd);

}  // namespace korvane
