/*
 * Builds a throwaway installation root below the system temporary folder and points the engine at
 * it. The constructor recreates the folder layout, sets KORVANE_ROOT and TEMP, writes an
 * installer.xml with no packages, puts the globals in offline, unattended, quiet mode and installs
 * user-interface callbacks that show nothing. The destructor clears that table and TEMP and
 * deletes the tree. Helpers write a file, run a shell command that ends the process on failure,
 * and measure elapsed seconds.
 */
#include "bench_site.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "i_globals.h"
#include "i_gui.h"

namespace fs = std::filesystem;

namespace {

// Every stub returns at once: the yes/no box always gives 0, the others 1, and the product list is
// accepted unseen.
int quiet_box(const char *) { return 1; }
int quiet_yesno(const char *, const char *, const char *) { return 0; }
int quiet_status(const char *, int) { return 1; }
int quiet_close() { return 1; }
int quiet_list(i_license_list *, int) { return 1; }

// Callbacks not set here stay null from the value-initialised `t{}`.
i_gui_functions table = [] {
  i_gui_functions t{};
  t.message_box = quiet_box;
  t.yesno_box = quiet_yesno;
  t.init_statusbar = quiet_status;
  t.update_statusbar = quiet_status;
  t.destroy_statusbar = quiet_close;
  t.main_window = quiet_list;
  return t;
}();

}  // namespace

BenchSite::BenchSite(const std::string &name) {
  root = (fs::temp_directory_path() / ("korvane-bench-" + name)).string();
  // Removing first keeps files left by an earlier run of the same name out of this one.
  fs::remove_all(root);
  for (const char *d : {"etc/korvane", "tmp", "radiv", "backup", "offline", "opt", "stage"})
    fs::create_directories(root + "/" + d);
  setenv("KORVANE_ROOT", root.c_str(), 1);
  setenv("TEMP", (root + "/tmp").c_str(), 1);
  // An empty package list, so nothing is installed yet; call write_installer_xml again to add
  // packages.
  write_installer_xml("");
  i_globals_t *g = i_global();
  g->source = I_SOURCE_OFFLINE;
  g->offline_dir = strdup(offline().c_str());
  g->accept_paths = 1;
  g->accept_eulas = 1;
  g->skip_readme = 1;
  g->quiet = 1;
  // Engine calls that reach the user interface go to the silent table until the destructor clears
  // it.
  global_gui = &table;
}

BenchSite::~BenchSite() {
  global_gui = nullptr;
  unsetenv("TEMP");
  fs::remove_all(root);
}

void BenchSite::write_installer_xml(const std::string &packages) const {
  write_text(root + "/etc/korvane/installer.xml",
             "<Installer><OSType>MacOSX</OSType><Arch>ppc</Arch><Ext></Ext><ver_major>1</ver_major>"
             "<ver_minor>0</ver_minor><ver_release>20</ver_release><TmpPath>" + root + "/tmp</TmpPath>"
             "<RadivPath>" + root + "/radiv</RadivPath><InstallPath>" + root + "/opt</InstallPath>"
             "<ArchivePath>" + root + "/backup</ArchivePath>" + packages + "</Installer>");
}

void write_text(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Any nonzero status, including -1 when no shell starts, exits the process with 1, so the returned
// value is always 0.
int run(const std::string &command) {
  const int status = std::system(command.c_str());
  if (status != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return status;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
