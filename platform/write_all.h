// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace korvane {

// Writes all of `data`, again after EINTR and short writes. False with errno
// set on failure (EIO when the descriptor takes nothing).
bool write_all(int fd, std::string_view data);

}  // namespace korvane
