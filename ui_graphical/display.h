// Whether Qt can get a display, asked before a QApplication exists: with the
// X platform and no reachable X server, Qt ends the process instead of
// failing, which would leave no way back to the console module.
#pragma once

#include <string>
#include <vector>

namespace gui {

// The platform names Qt would try, in order: the -platform argument, else
// QT_QPA_PLATFORM (a ';' list), else "xcb". Options after ':' are dropped.
std::vector<std::string> platform_names(int argc, char **argv);

// True when one of those platforms can start here.
bool display_available(int argc, char **argv);

// The style to use in place of the current one, or empty to keep it: the
// old styles that Qt 6 lacks ("cde", "motif") become "Fusion".
std::string replacement_style(const std::string &current);

}  // namespace gui
