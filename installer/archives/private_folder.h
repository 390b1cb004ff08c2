// Folders that hold archives or what was unpacked from them: a package's
// configuration files carry secrets, so these folders are root's alone.
#pragma once

#include <string>

namespace korvane::archives {

// Makes `dir` when it is missing (its parents as i_mkdir does, the folder
// itself 0700) and takes group and other access away from it when it is
// ours. False when it is no directory or cannot be made.
bool make_private_folder(const std::string &dir);

}  // namespace korvane::archives
