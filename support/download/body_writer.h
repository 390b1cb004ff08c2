// Writing body bytes (plain or chunked) to the target file.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::download {

// Writes what can be written of `pending` to fd and removes it from the
// front: all of it when plain, the complete chunks when chunked. Answers 1
// after the last chunk, 0 to go on, -1 with err set on a write failure or a
// malformed chunk.
int process_partial(std::string &pending, int fd, bool chunked, char *err, size_t errlen);

// Writes all of data; false with err ("could not write to file: %s") and
// errno telling why.
bool write_body(int fd, const char *data, size_t len, char *err, size_t errlen);

}  // namespace korvane::download
