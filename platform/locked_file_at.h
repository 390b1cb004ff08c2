// Opening a file below an open directory under an exclusive lock.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvane {

// As open_locked, with `name` taken relative to the directory `dirfd`
// (AT_FDCWD for the working directory): O_NOFOLLOW always, never blocking on
// a FIFO or device (anything but a regular file is refused), O_TRUNC only
// once flock(LOCK_EX | LOCK_NB) is held. Answers the descriptor, or -1 with the
// system's error text in `err`.
int open_locked_at(int dirfd, const char *name, int flags, mode_t mode, std::string &err);

}  // namespace korvane
