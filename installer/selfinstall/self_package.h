// The installer's own package: where it is, what it holds, and the steps of
// installing and upgrading the installer from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "installer/db/installer_xml.h"

namespace korvane::self {

// Source path that the log lines of self-installation name.
inline constexpr const char *kLogSource = "../common/c/installer/installer_main_funcs";

enum class Purpose { install, upgrade };

struct OwnPackage {
  std::string dir;  // the package directory
  std::string product;
  int version[3] = {0, 0, 0};
};

// The package.xml beside the program, else in the current directory, checked
// to be the installer's; none with the message in `err`.
std::optional<OwnPackage> locate_own_package(const char *program_path, Purpose purpose,
                                             std::string &err);

// A private folder (mkdtemp) below /var/tmp, else /tmp, under the root
// prefix; removed with everything in it when the owner goes.
class PrivateWorkFolder {
 public:
  PrivateWorkFolder();
  ~PrivateWorkFolder();
  PrivateWorkFolder(const PrivateWorkFolder &) = delete;
  PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;
  const std::string &path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

 private:
  std::string path_;
};

// The upgrade of the installed installer from its package (a step of the
// start-up checks); 1/0 with the message in err.
int upgrade_installer(const char *program_path, char *err, std::size_t errlen);

// The installer.xml the package ships, parsed; none when it ships none or
// it cannot be read.
db::XmlDoc shipped_installer_xml(const OwnPackage &package);

// After a successful self-upgrade: sets the version elements of installer.xml
// to the package's version, OSType and Arch to the build's, and adds any of
// the first ten elements that is missing (from the installer.xml the package
// ships, else the build's identity), through the locked atomic write. Every Package record stays.
int set_installer_version(const OwnPackage &package, char *err, std::size_t errlen);

}  // namespace korvane::self
