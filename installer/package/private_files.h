// Folders and files that only the engine writes: configuration backups and
// the ".old" copies of a merge. Created without following links and never
// over an existing file.
#pragma once

#include <string>

namespace korvane::pkg {

// Makes the folder with mode 0700, or accepts one that is a real folder (no
// link) owned by the effective user and not writable by group or others.
// False otherwise.
bool ensure_private_dir(const std::string &path);

// Copies src into a new file dst, mode 0600; false when dst exists (also as a
// link). dst appears whole or not at all.
bool copy_to_new_file(const std::string &src, const std::string &dst);
// The same from a file already open for reading.
bool copy_to_new_file(int in, const std::string &dst);

}  // namespace korvane::pkg
