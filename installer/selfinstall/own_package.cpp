// Finding and checking the installer's own package.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "installer/db/installer_xml.h"
#include "installer/selfinstall/self_package.h"
#include "installer/selfinstall/self_work_folder.h"
#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/installer_product.h"
#include "platform/path_parts.h"
#include "platform/paths.h"

namespace korvane::self {
namespace {

// The package.xml beside the program, else in the current folder; empty
// when there is none.
std::string package_file(const char *program_path) {
  const std::string program = fix_path(program_path ? program_path : "");
  if (program.find('/') != std::string::npos) {
    const std::string beside = folder_of(program) + "/package.xml";
    if (i_file_exist(beside.c_str())) return beside;
  }
  return i_file_exist("./package.xml") ? "./package.xml" : "";
}

}  // namespace

bool installer_recorded(MXML_NODE *base) {
  for (MXML_NODE *package : db::matches(base, "Installer:Package"))
    if (is_installer_product(db::text_or_empty(package, "product").c_str())) return true;
  return false;
}

// Its working folder left by a kill, or installer.xml without the
// installer's record (the self-installation records the installer last).
bool self_installation_unfinished() {
  if (self_work_folder_left()) return true;
  if (!i_file_exist(db::installer_xml_path().c_str())) return false;
  std::string ignored;
  const auto doc = db::load_installer_xml(ignored);
  return doc && !installer_recorded(doc->base());
}

std::optional<std::string> unfinished_without_package(const char *program_path) {
  if (!package_file(program_path).empty() || !self_installation_unfinished()) return std::nullopt;
  return std::string(kUnfinished);
}

std::optional<OwnPackage> locate_own_package(const char *program_path, Purpose purpose,
                                             std::string &err) {
  std::string candidate = package_file(program_path);
  if (candidate.empty()) {
    // Only the package's own program can complete a self-installation or
    // self-upgrade that was cut short: this one is a copy it installed.
    const std::string begun =
        self_installation_unfinished() ? std::string(",\r\nand ") + kUnfinished : "";
    err = purpose == Purpose::upgrade
              ? "unable to locate package.xml file to upgrade this installer" + begun
          : !begun.empty() ? "unable to locate package.xml file to install" + begun
                           : "unable to locate package.xml file to install,\r\nand installer "
                             "doesn't appear to be already installed";
    return std::nullopt;
  }
  candidate = fix_path(candidate);
  i_debuglog("found package.xml at : %s\r\n", candidate.c_str());

  OwnPackage package;
  package.dir = folder_of(candidate);
  char msg[256] = "";
  db::XmlDoc doc(i_install_read_pkgxml(package.dir.c_str(), msg, sizeof msg));
  if (!doc) {
    err = msg;
    return std::nullopt;
  }
  i_productversion *pv = i_productversion_fromxml(doc.base());
  const bool ours = pv && is_installer_product(pv->product);
  if (pv) {
    package.product = pv->product ? pv->product : "";
    package.version[0] = pv->major;
    package.version[1] = pv->minor;
    package.version[2] = pv->release;
    i_productversion_free(pv);
  }
  if (!ours) {
    err = "package.xml does not match package name 'Installer'";
    return std::nullopt;
  }
  return package;
}

}  // namespace korvane::self
