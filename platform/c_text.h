// Texts handed across the C boundary: malloc memory the caller frees.
#pragma once

#include <string_view>

namespace korvane {

// A NUL-terminated malloc copy of `text` (which may hold NUL bytes); NULL
// when memory runs out.
char *malloc_copy(std::string_view text);

}  // namespace korvane
