// Install paths are absolute. A relative one would act below whatever folder
// the program was started in: an install would land there and be recorded
// relative, and a later uninstall from another folder would remove files
// below that folder instead of the installation. A path that is not UTF-8
// would be written raw into installer.xml, which XML tools then refuse.
#pragma once

#include <string>

namespace korvane::pkg {

// True for an absolute path in UTF-8; otherwise false with the message that
// names it (its control characters and stray bytes shown as '?').
bool absolute_install_path(const char *path, std::string &message);

}  // namespace korvane::pkg
