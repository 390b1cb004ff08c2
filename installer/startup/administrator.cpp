// Administrator rights at start: the work needs root (owners, users and
// groups, the system's folders).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "i_globals.h"
#include "i_gui.h"
#include "installer/startup/startup_steps.h"
#include "platform/elevation.h"
#include "platform/path_parts.h"

namespace korvane::startup {
namespace {

// The running executable, under the name it was started by: /proc/self/exe
// resolves the korvaneinstaller_console link, and the copy must choose the
// same module.
std::string program_to_start(const char *argv0) {
  char *self = i_program_path(argv0);
  std::string exe = self ? self : "";
  std::free(self);
  if (!argv0 || exe.empty()) return exe;
  const auto slash = exe.find_last_of('/');
  if (slash == std::string::npos) return exe;
  const std::string named = exe.substr(0, slash + 1) + base_name(argv0);
  struct stat a {}, b {};
  if (named != exe && stat(named.c_str(), &a) == 0 && stat(exe.c_str(), &b) == 0 &&
      a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return named;
  return exe;
}

}  // namespace

void ensure_administrator(int argc, char **argv) {
  if (getuid() != 0 && geteuid() == 0 && setuid(0) != 0) std::perror("setuid");
  if (getuid() == 0) return;

  int saved_count = 0;
  char *const *saved = i_cmdline_saved_argv(&saved_count);
  if (!saved) {
    saved = argv;
    saved_count = argc;
  }
  std::vector<std::string> args(saved + (saved_count > 0 ? 1 : 0), saved + saved_count);
  const std::string program = program_to_start(argc > 0 ? argv[0] : nullptr);

  const bool terminal = isatty(STDIN_FILENO) != 0;
  const std::string tool = elevation_tool(terminal);
  if (tool.empty()) {
    std::printf("This installer must run as root, and %s is not available to start it with "
                "administrator rights.\r\nPlease run it as root.\r\n",
                terminal ? "sudo" : "pkexec");
    std::fflush(stdout);
    std::exit(1);
  }
  // The password never goes into the copy's argv (the saved arguments leave
  // it out): every user could read it there, and sudo logs the command.
  const char *given = i_global()->password;
  if (given && !can_hand_over_secret(tool)) {
    std::printf("A password given on the command line cannot be passed on through %s without "
                "showing it to other users.\r\nPlease run the installer as root, or at a "
                "terminal.\r\n",
                base_name(tool).c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  const std::string password = given ? given : "";
  std::string err;
  const int status = run_elevated(tool, program, args, given ? &password : nullptr, err);
  if (status < 0) {
    std::printf("Unable to start the installer with administrator rights: %s\r\n", err.c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  // The privileged copy did the work; its status is the run's.
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace korvane::startup
