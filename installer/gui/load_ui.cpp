// Choosing, finding and binding the user-interface module.
#include <dlfcn.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "i_gui.h"
#include "i_installer_db.h"
#include "platform/module_trust.h"
#include "platform/path_parts.h"
#include "installer_common.h"

namespace {

// A program whose base name starts with this text, compared without regard to case, never gets the
// graphical module.
constexpr const char *kConsoleProgram = "korvaneinstaller_console";
constexpr const char *kGraphicalModule = "setupwin";
constexpr const char *kConsoleModule = "setuptty";
constexpr const char *kModuleSuffix = ".so";

// The result of i_fix_path is copied and then freed. A null result becomes an empty path.
std::string fixed(const std::string &path) {
  char *norm = i_fix_path(path.c_str());
  std::string out = norm ? norm : "";
  std::free(norm);
  return out;
}

// Everything before the last '/', or nothing when there is none.
bool directory_of(const char *path, std::string &dir) {
  // For "/usr/bin/setup", dir becomes "/usr/bin". For "/setup" it becomes empty, so callers then
  // build "/" followed by the file name.
  const char *slash = path ? std::strrchr(path, '/') : nullptr;
  if (!slash) return false;
  dir.assign(path, slash);
  return true;
}

std::string own_directory() {
  char buf[PATH_MAX];
  // readlink does not terminate its result, hence the byte held back and the explicit '\0'. A
  // failed read gives an empty directory, and that candidate is skipped.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  std::string dir;
  directory_of(buf, dir);
  return dir;
}

// Where the module file may be, in the order tried.
std::vector<std::string> candidates(const char *program_path, const std::string &file) {
  std::vector<std::string> out;
  // The loader's own search for the bare name is the program's RUNPATH
  // $ORIGIN; it is tried as a path so the file can be checked before loading.
  const std::string origin = own_directory();
  if (!origin.empty()) out.push_back(origin + "/" + file);
  out.push_back("./" + file);
  std::string dir;
  const bool has_dir = directory_of(program_path, dir);
  if (has_dir) out.push_back(dir + "/" + file);
  char err[256] = "";
  if (char *install = i_installpath(err, sizeof err)) {
    out.push_back(std::string(install) + "/" + file);
    out.push_back(std::string(install) + "/bin/" + file);
    std::free(install);
  }
  // The resolved program directory comes last, so a module beside the program's real location is
  // still found when the program was reached through a symlinked directory.
  if (has_dir) {
    if (char *real = realpath(dir.c_str(), nullptr)) {
      out.push_back(std::string(real) + "/" + file);
      std::free(real);
    }
  }
  // Every candidate is normalised before it is tried. Duplicates are not removed, so the same file
  // may be tried twice.
  for (auto &path : out) path = fixed(path);
  return out;
}

}  // namespace

extern "C" {

void *i_try_load(const char *path) {
  // A missing file is passed over silently. Only a file that exists but fails load_trusted_module
  // is logged with the reason.
  if (!path || !i_file_exist(path)) return nullptr;
  std::string why;
  void *handle = korvane::load_trusted_module(path, why);
  if (!handle) i_debuglog("refusing module: %s\r\n", why.c_str());
  if (!handle) {
    std::printf("Error loading '%s': %s\r\n", path, "MacOSX Could Not Load");
    std::fflush(stdout);
  }
  return handle;
}

int i_load_ui_module(const char *program_path, const char *base_name) {
  if (!base_name) return 0;
  const std::string file = std::string(base_name) + kModuleSuffix;
  // A base name longer than 1020 characters, which with ".so" makes more than 1023, is refused
  // before any search.
  if (file.size() > 1023) return 0;
  void *handle = nullptr;
  // The first candidate that loads wins, and later ones are not tried.
  for (const auto &path : candidates(program_path, file))
    if ((handle = i_try_load(path.c_str()))) break;
  if (!handle) return 0;

  auto get = reinterpret_cast<i_get_ui_module_fn>(dlsym(handle, "get_ui_module"));
  if (!get) {
    std::printf("Could not find symbol get_ui_module in module\r");
    std::fflush(stdout);
    return 0;
  }
  i_gui_functions *table = get();
  if (!table) {
    std::printf("get_ui_module() failed\r");
    std::fflush(stdout);
    return 0;
  }
  // global_gui and ui_module change only once the table is in hand, so a failed load leaves any
  // earlier binding in place.
  global_gui = table;
  ui_module = handle;
  return 1;
}

int i_load_ui(const char *program_path, int want_graphical) {
  const std::string base = korvane::base_name(program_path ? program_path : "");
  // This is a prefix match, so "korvaneinstaller_console" and "korvaneinstaller_console2" both
  // count as console-only.
  const bool console_only = strncasecmp(base.c_str(), kConsoleProgram, std::strlen(kConsoleProgram)) == 0;
  // Returns 2 for the graphical module. It returns 1 when the console module loads, either after
  // the graphical one failed or because only the console was wanted, and 0 when neither loads.
  if (!console_only && want_graphical && i_load_ui_module(program_path, kGraphicalModule)) return 2;
  return i_load_ui_module(program_path, kConsoleModule) ? 1 : 0;
}

// Prefers the kernel's path of the running executable over argv0. The result is heap text from
// strdup that the caller frees, or null when argv0 is null and readlink fails.
char *i_program_path(const char *argv0) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    return strdup(buf);
  }
  return argv0 ? strdup(argv0) : nullptr;
}

}  // extern "C"
