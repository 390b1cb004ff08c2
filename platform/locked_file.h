// Opening a file under an exclusive advisory lock taken at open time.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvane {

// Opens `path` with `flags` (O_TRUNC is applied only once the lock is held, so
// a file another process holds is never emptied) and takes flock(LOCK_EX |
// LOCK_NB). O_NOFOLLOW is always added: a download or archive target is never
// reached through a symbolic link. Answers the descriptor, or -1 with the
// system's error text in `err`.
int open_locked(const char *path, int flags, mode_t mode, std::string &err);

}  // namespace korvane
