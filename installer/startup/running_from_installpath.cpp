// Whether the program runs from the install path that installer.xml names.
// On Linux the program lives in the install path itself under either name.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "i_globals.h"
#include "i_installer_db.h"
#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "installer_init.h"

using korvane::canonical_path;
using korvane::fix_path;

namespace {

// Canonical folder of the program path. A name with no slash means the current folder ("."), and a
// relative folder gets the working directory in front. Example: "bin/tool" started in "/opt" gives
// canonical_path("/opt/bin"). If getcwd fails, the folder stays relative.
std::string program_directory(const char *program_path) {
  std::string program = fix_path(program_path ? program_path : "");
  const auto slash = program.find_last_of('/');
  // For "/tool", substr(0, 0) would be empty, and the dir[0] test below needs a character.
  if (slash == 0) return "/";
  std::string dir = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
  if (dir[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) dir.insert(0, std::string(cwd) + "/");
  }
  return canonical_path(dir);
}

}  // namespace

extern "C" int i_init_runningfrominstallpath(const char *program_path) {
  char err[256] = "";
  char *install = i_installpath(err, sizeof err);
  // When no install path is found, the answer is 0 and the global flag is left untouched.
  if (!install) return 0;
  const std::string expected = canonical_path(install);
  std::free(install);
  const std::string run_dir = program_directory(program_path);
  i_debuglog("resolved run path: %s\r\n", run_dir.c_str());
  i_debuglog("install path: %s\r\n", expected.c_str());
  // Both sides went through canonical_path, so a plain string comparison decides.
  i_global()->running_from_installpath = run_dir == expected ? 1 : 0;
  i_debuglog("installer running from installpath: %d\r\n", i_global()->running_from_installpath);
  // 1 whenever the install path was found, whether or not the folders match.
  return 1;
}
