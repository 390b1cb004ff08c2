/*
 * The program's path is argv[0] as given when it contains a slash, otherwise the path
 * i_program_path finds, then argv[0], then empty.
 */
#include <cstdlib>
#include <string>

#include "i_gui.h"
#include "installer/startup/startup_steps.h"

namespace korvane::startup {

std::string program_path(const char *argv0) {
  if (argv0 && std::string(argv0).find('/') != std::string::npos) return argv0;
  char *self = i_program_path(argv0);
  std::string out = self ? self : (argv0 ? argv0 : "");
  std::free(self);
  return out;
}

}  // namespace korvane::startup
