// The installer's own elements of installer.xml after a self-upgrade. The
// file holds every product's record, so the package never replaces it; the
// upgrade sets only what describes the installer itself: its version, OSType
// and Arch.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "installer/db/installer_xml.h"
#include "installer/selfinstall/self_package.h"
#include "installer_common.h"

namespace korvane::self {
namespace {

using Element = std::pair<const char *, std::string>;

// The first ten elements with the values a missing one gets: the build's
// identity, and the working directories of the installer.xml that the
// package ships (none when it ships none).
std::vector<Element> defaults(const OwnPackage &package) {
  std::vector<Element> out = {{"OSType", "MacOSX"}, {"Arch", "ppc"}, {"Ext", ""},
                              {"ver_major", std::to_string(package.version[0])},
                              {"ver_minor", std::to_string(package.version[1])},
                              {"ver_release", std::to_string(package.version[2])},
                              {"TmpPath", ""}, {"RadivPath", ""}, {"InstallPath", ""},
                              {"ArchivePath", ""}};
  const db::XmlDoc doc = shipped_installer_xml(package);
  if (!doc) return out;
  MXML_NODE *installer = db::first_match(doc.base(), "Installer");
  if (!installer) return out;
  for (auto &[name, value] : out) {
    const std::string_view key = name;
    if (key == "TmpPath" || key == "RadivPath" || key == "InstallPath" || key == "ArchivePath")
      value = db::text_or_empty(installer, name);
  }
  return out;
}

// Set on every self-upgrade: the version, and the platform this build runs
// on (a file recorded elsewhere would otherwise fail every later start with
// a platform mismatch).
bool set_always(std::string_view name) {
  return name == "ver_major" || name == "ver_minor" || name == "ver_release" ||
         name == "OSType" || name == "Arch";
}

}  // namespace

db::XmlDoc shipped_installer_xml(const OwnPackage &package) {
  const std::string shipped = package.dir + "/installer.xml";
  if (!i_file_exist(shipped.c_str())) return {};
  char msg[256] = "";
  std::size_t len = 0;
  char *text = i_read_file(shipped.c_str(), &len, msg, sizeof msg);
  if (!text) return {};
  db::XmlDoc doc(MXML_parse(text, static_cast<int32_t>(len), msg, sizeof msg));
  std::free(text);
  return doc;
}

int set_installer_version(const OwnPackage &package, char *err, std::size_t errlen) {
  const std::vector<Element> wanted = defaults(package);
  return db::edit_installer_xml(err, errlen, [&](MXML_NODE *base, db::Failure &failure) {
    MXML_NODE *installer = db::installer_element(base, failure);
    if (!installer) return false;
    for (const auto &[name, value] : wanted) {
      const bool present = db::first_match(installer, name) != nullptr;
      if (set_always(name) || !present) db::set_text(installer, name, value.c_str());
    }
    return true;
  });
}

}  // namespace korvane::self
