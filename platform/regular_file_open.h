// Opening a path in a folder that others may write to. A link planted there
// is not followed, and a FIFO or device planted there cannot make the open
// (or a later read or write) block: the open is non-blocking, the descriptor
// must be a regular file (and ours, when asked), and only then does it
// become a blocking descriptor again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/file_safety.h"

namespace korvane {

// openat(dirfd, path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode),
// then the checks of check_status: a regular file of `owner`, whoever may
// write to it. Answers the descriptor, or -1 with errno set: ELOOP for a
// link, EINVAL for anything but a regular file, EPERM for a file of another
// owner, or the open's own error. `st`, when given,
// receives the file's status as checked.
int open_regular_nofollow(int dirfd, const char *path, int flags, mode_t mode,
                          FileOwner owner = FileOwner::kUs, struct stat *st = nullptr);

}  // namespace korvane
