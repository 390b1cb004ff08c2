// The one line on standard error that a failed run leaves whatever the
// quiet level: the message boxes may show nothing (quiet level 2), and a
// script that runs the program needs the reason beside the exit status.
#pragma once

#include <string>

namespace korvane::session {

// The reason as one line: each run of line breaks becomes ": " (" " after
// ':', ',' or ';', which join the lines already), other control characters
// become blanks, the ends are trimmed.
std::string one_line(const std::string &text);

// Writes "korvaneinstaller: " and the reason as one line to standard error.
void print_failure_line(const std::string &reason);

}  // namespace korvane::session
