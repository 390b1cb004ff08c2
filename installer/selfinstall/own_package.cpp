// Finding and checking the installer's own package.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "installer/db/installer_xml.h"
#include "installer/selfinstall/self_package.h"
#include "installer/common/common_internal.h"
#include "installer_common.h"
#include "installer_package.h"
#include "platform/installer_product.h"
#include "platform/path_parts.h"
#include "platform/paths.h"

namespace korvane::self {
std::optional<OwnPackage> locate_own_package(const char *program_path, Purpose purpose,
                                             std::string &err) {
  std::string candidate;
  const std::string program = fix_path(program_path ? program_path : "");
  if (program.find('/') != std::string::npos)
    candidate = folder_of(program) + "/package.xml";
  if (candidate.empty() || !i_file_exist(candidate.c_str())) candidate = "./package.xml";
  if (!i_file_exist(candidate.c_str())) {
    // installer.xml without the installer's record: a self-installation
    // began and was cut short, and only the package's own program (this one
    // is a copy it installed) can complete it.
    const bool begun =
        purpose == Purpose::install && i_file_exist(db::installer_xml_path().c_str());
    err = purpose == Purpose::upgrade
              ? "unable to locate package.xml file to upgrade this installer"
          : begun ? "unable to locate package.xml file to install,\r\nand the self-installation "
                    "that an earlier run began did not finish: run the program in the "
                    "installer's package again to complete it"
                  : "unable to locate package.xml file to install,\r\nand installer doesn't "
                    "appear to be already installed";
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

PrivateWorkFolder::PrivateWorkFolder() {
  std::string base = rooted_path(kVarTmp);
  if (!i_directory_exist(base.c_str())) base = rooted_path(kTmp);
  std::string tmpl = base + "/korvaneinstaller-self-XXXXXX";
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

PrivateWorkFolder::~PrivateWorkFolder() {
  if (!path_.empty()) i_deltree(path_.c_str());
}

}  // namespace korvane::self
