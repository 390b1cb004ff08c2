// Copying bytes from one open file to another, streamed: package payloads
// run to many megabytes, so the data never sits in memory whole.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvane {

// Which side of a copy failed, and why.
struct CopyFault {
  bool reading;
  std::string message;
};

// Copies exactly `size` bytes from the current position of `in` to that of
// `out`; a source that ends early is a read fault.
std::optional<CopyFault> copy_bytes(int in, int out, off_t size);

}  // namespace korvane
