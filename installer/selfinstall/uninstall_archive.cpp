// The installer's uninstall archive: its whole package directory, kept in the
// archive directory like every other product's archive.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "i_gui.h"
#include "i_installer_db.h"
#include "installer_archives.h"
#include "installer/archives/private_folder.h"
#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "installer_init.h"
#include "radiv.h"

using korvane::fix_path;

namespace {

// Goes back to the directory it was made in.
class DirectoryReturn {
 public:
  DirectoryReturn() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) saved_ = buf;
  }
  ~DirectoryReturn() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0)
      i_debuglog("unable to return to %s\r\n", saved_.c_str());
  }
  DirectoryReturn(const DirectoryReturn &) = delete;
  DirectoryReturn &operator=(const DirectoryReturn &) = delete;
  bool known() const { return !saved_.empty(); }

 private:
  std::string saved_;
};

}  // namespace

extern "C" {

int i_create_uninstall_marc_progress(const char *text, int percent) {
  return i_update_statusbar(text, percent);
}

int i_create_uninstall_marc(const char *package_dir, const char *base_name, int major, int minor,
                            int release, char **archive_name) {
  if (archive_name) *archive_name = nullptr;
  char err[256] = "";
  char *dir_text = i_marchpath(err, sizeof err);
  if (!dir_text) {
    i_debuglog("could not obtain march path\r\n");
    return 0;
  }
  const std::string dir = dir_text;
  std::free(dir_text);
  char name[1024];
  std::snprintf(name, sizeof name, "%s-%s-%s-%d.%d.%d.marc", base_name ? base_name : "",
                "MacOSX", "ppc", major, minor, release);
  if (archive_name) *archive_name = i_strdup(name);
  const std::string archive = fix_path(dir + "/" + name);
  const std::string sum = archive + ".md5";

  korvane::archives::make_private_folder(dir);
  int ok = 0;
  {
    DirectoryReturn back;
    if (!back.known() || chdir(package_dir) != 0) {
      i_debuglog("Failed to create march archive for uninstall: %s\r\n",
                 "unable to enter the package directory");
      return 0;
    }
    i_init_statusbar("Creating Uninstall Archive", 0);
    i_delete_file(archive.c_str());
    // Built under a name of its own and renamed into place once whole: a run
    // killed meanwhile leaves no part of an archive under the archive's
    // name, and the self-installation that is done again removes the part.
    const std::string partial = archive + ".partial";
    i_delete_file(partial.c_str());
    char *const inputs[] = {const_cast<char *>("."), nullptr};
    err[0] = '\0';
    ok = radiv_create_archive(partial.c_str(), 1, inputs, 0, i_create_uninstall_marc_progress,
                              err, sizeof err);
    if (ok && std::rename(partial.c_str(), archive.c_str()) != 0) {
      std::snprintf(err, sizeof err, "unable to rename %s: %s", partial.c_str(),
                    std::strerror(errno));
      ok = 0;
    }
    if (!ok) i_delete_file(partial.c_str());
    i_destroy_statusbar();
  }
  if (ok) {
    i_delete_file(sum.c_str());
    i_create_md5sum(archive.c_str(), sum.c_str());
    i_debuglog("made marc uninstall backup and md5\r\n");
  } else {
    i_debuglog("Failed to create march archive for uninstall: %s\r\n", err);
  }
  return ok;
}

}  // extern "C"
