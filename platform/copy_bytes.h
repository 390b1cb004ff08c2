// Copying the contents of one open file to another.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvane {

// Which side of a copy failed, and why: the system's text, or "short read:
// N of M bytes" / "short write: N of M bytes" when a side took or gave
// nothing.
struct CopyFault {
  bool reading;
  std::string message;
};

// Copies exactly `size` bytes from the current position of `in` to that of
// `out`. The kernel copies every file, small ones too: that saves the
// buffer and the copies through user space, and large files are shared in
// place where the file system can. Whatever the kernel refuses (a device, a
// pipe, a full disk) goes on through read and write from where it stopped,
// so that a fault is told as a read or a write fault.
std::optional<CopyFault> copy_bytes(int in, int out, off_t size);

}  // namespace korvane
