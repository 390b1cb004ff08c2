// The package's agreement, shown before anything is installed, and its
// readme, shown after.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "installer/common/boundary_log.h"
#include "i_gui.h"
#include "installer/common/common_internal.h"
#include "installer/package/destination_walk.h"
#include "installer/package/file_list.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/path_checks.h"
#include "platform/unique_fd.h"

using namespace korvane::pkg;

namespace {

// As with the package's files, a link is followed only to a file inside the
// unpacked package: nothing of a target elsewhere is read.
korvane::MallocText read_agreement(const std::string &path, const char *pkgdir, char *err,
                                   std::size_t errlen) {
  std::string why;
  korvane::UniqueFd in(korvane::open_input_file(path, why));
  korvane::MallocText text;
  if (in && !open_file_inside(in.get(), real_package_folder(pkgdir)))
    put_message(err, errlen, "refused package link: %s", path.c_str());
  else if (std::size_t len = 0; !in || !(text = korvane::read_open_file(in.get(), len, why)))
    put_message(err, errlen, "%s", why.c_str());
  return text;
}

// A readme below the install path is an installed file, in a folder a
// service user may own: one that is a link (or lies past one) is not shown.
// Elsewhere (the install path itself too) it is the administrator's.
bool readme_reached(const char *install_path, const std::optional<std::string> &path) {
  if (!path || !below_install_path(install_path, *path)) return true;
  WalkFault fault;
  DestinationWalk walk(install_path);
  auto place = walk.place(*path, false, fault);
  struct stat there {};
  if (place && ::fstatat(place->folder, place->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(there.st_mode)) {
    fault.link = true;
    fault.path = fix_path(*path);
  }
  if (!fault.link) return true;
  char message[512];
  put_refused_link(message, sizeof message, fault.path);
  i_message_box(message);
  return false;
}

}  // namespace

extern "C" int i_install_showeula(MXML_NODE *doc, const char *pkgdir) {
  return korvane::at_c_boundary(0, [&]() -> int {
    const char *eula = value(doc, "InstallPackage:EULA_File");
    if (!eula) return 1;
    char err[256] = "";
    std::string path = fix_path(std::string(pkgdir ? pkgdir : "") + "/" + eula);
    MallocText text;
    // The agreement comes from inside the package, never from beside it.
    if (korvane::has_dotdot_component(fix_path(eula)))
      put_message(err, sizeof err, "refused package path: %s", eula);
    else if (too_long(path))
      put_message(err, sizeof err, "path too long: %s", path.c_str());
    else
      text = read_agreement(path, pkgdir, err, sizeof err);
    if (!text) {
      char message[512];
      std::snprintf(message, sizeof message, "unable to read EULA: %s", err);
      i_message_box(message);
      return 0;
    }
    return i_show_eula(text.get());
  }, korvane::log_reason("i_install_showeula"));
}

extern "C" int i_install_showreadme(MXML_NODE *doc, const char *install_path) {
  return korvane::at_c_boundary(0, [&]() -> int {
    const char *text = value_either(doc, "InstallPackage:MacOSXReadme:Text", "InstallPackage:DefaultReadme:Text");
    const char *html = value_either(doc, "InstallPackage:MacOSXReadme:HTML", "InstallPackage:DefaultReadme:HTML");
    if (!text && !html) return 1;
    auto text_path = substitute(text, install_path);
    auto html_path = substitute(html, install_path);
    if (!readme_reached(install_path, text_path) || !readme_reached(install_path, html_path))
      return 0;
    return i_show_readme(text_path ? text_path->c_str() : nullptr,
                         html_path ? html_path->c_str() : nullptr);
  }, korvane::log_reason("i_install_showreadme"));
}
