// A private scratch file that has no name: it disappears with its descriptor.
#pragma once

#include <string>

namespace korvane {

// Opens an unnamed read-write file, mode 0600, in the system's temporary
// folder for large files (/var/tmp, else /tmp, under the root prefix).
// Answers the descriptor with its folder in `folder`, or -1 with the first
// folder tried in `folder` and the system's error text in `err`.
int open_private_temp_file(std::string &folder, std::string &err);

}  // namespace korvane
