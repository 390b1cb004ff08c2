// The package's agreement, shown before anything is installed, and its
// readme, shown after.
#include <cstdio>
#include <string>

#include "installer/common/boundary_log.h"
#include "i_gui.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/path_checks.h"

using namespace korvane::pkg;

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
      {
      size_t len = 0;
      text.reset(i_read_file(path.c_str(), &len, err, sizeof err));
    }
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
    return i_show_readme(text_path ? text_path->c_str() : nullptr,
                         html_path ? html_path->c_str() : nullptr);
  }, korvane::log_reason("i_install_showreadme"));
}
