// Install paths are absolute. A relative one would act below whatever folder
// the program was started in: an install would land there and be recorded
// relative, and a later uninstall from another folder would remove files
// below that folder instead of the installation. A new install's path is
// also UTF-8 without control characters (C0, DEL, C1), direction or
// separator marks, other format characters (zero-width spaces, the byte
// order mark) and non-characters: it is recorded in installer.xml, which XML
// tools refuse with some of these, and it is shown with '?' for them, so
// nothing on screen would say what was recorded; a format character draws
// nothing, so a path holding one looks like another path. A recorded path is
// not held to that, so that what an older version installed at such a path
// can still be upgraded, reinstalled and uninstalled.
#pragma once

#include <string>

namespace korvane::pkg {

// True for an absolute path; otherwise false with the message that names it
// (its control characters and stray bytes shown as '?'). For a recorded path.
bool absolute_install_path(const char *path, std::string &message);

// The same, and the path in UTF-8 holding none of the characters above (the
// message names the first kind found and shows each such character as '?').
// For a new install's path: the prompt's or the window's answer,
// --install-path= and the package's default.
bool new_install_path(const char *path, std::string &message);

}  // namespace korvane::pkg
