// Install paths are absolute. A relative one would act below whatever folder
// the program was started in: an install would land there and be recorded
// relative, and a later uninstall from another folder would remove files
// below that folder instead of the installation.
#pragma once

#include <string>

namespace korvane::pkg {

// True for an absolute path; otherwise false with the message that names it.
bool absolute_install_path(const char *path, std::string &message);

}  // namespace korvane::pkg
