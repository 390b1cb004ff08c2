// Helpers shared by the common utilities' source files.
#pragma once

#include "platform/c_text.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

// The source path that the log lines of these utilities begin with.
inline constexpr const char *kCommonSource = "../common/c/installer/installer_common";

// i_fix_path on std::string: runs of '/' and '\' become one '/', a trailing
// '/' is dropped unless the path is just "/".
std::string fix_path(std::string_view path);

// fix_path, then "." and ".." components resolved lexically (no link is
// followed: ".." takes away the component before it, and stays at "/" in an
// absolute path). The one form an install path is recorded and journaled in.
std::string canonical_path(std::string_view path);

// Logs an entry that a tree removal could not remove (a RemovalFailure).
void log_removal_failure(const std::string &path, bool folder);

// Writes a NUL-terminated message into a caller's buffer, cut to its size.
void set_error(char *err, size_t errlen, std::string_view message);



// Reads an open file whole: size from fstat, a cleared buffer of size + 1.
// A short read fails with a message, so a caller never gets a length that the
// buffer does not hold.
MallocText read_open_file(int fd, size_t &len, std::string &err);

// `text` with every occurrence of `needle` (not empty) replaced, left to
// right; an inserted replacement is never searched again.
std::string replace_every(std::string_view text, std::string_view needle,
                          std::string_view replacement);

// Opens a file that comes from outside (a product list, an archive or its
// sum, a readme) for reading. Links are followed, but anything other than a
// regular file is refused before it could block a read. -1 with the reason
// in err.
int open_input_file(const std::string &path, std::string &err);

// i_copy_file with the reason of a failure (the system's text) in `reason`.
bool copy_file(const char *src, const char *dst, std::string &reason);

}  // namespace korvane
