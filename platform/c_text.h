// Texts handed across the C boundary: malloc memory the caller frees.
#pragma once

#include <cstdlib>
#include <memory>
#include <string_view>

namespace korvane {

// A NUL-terminated malloc copy of `text` (which may hold NUL bytes); NULL
// when memory runs out.
char *malloc_copy(std::string_view text);

// Owners of malloc memory received from C functions.
struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
using MallocText = std::unique_ptr<char, FreeDeleter>;

}  // namespace korvane
