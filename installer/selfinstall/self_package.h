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

// What a copy of the program without its package says when a
// self-installation or self-upgrade that an earlier run began did not finish.
inline constexpr const char *kUnfinished =
    "the self-installation that an earlier run began did not finish: run the program in the "
    "installer's package again to complete it";

// Whether installer.xml (parsed) records the installer itself.
bool installer_recorded(MXML_NODE *base);

// Whether a self-installation or self-upgrade that an earlier run began did
// not finish: its working folder is left, or installer.xml holds no record
// of the installer.
bool self_installation_unfinished();

// kUnfinished when the program has no package beside it (nor in the current
// folder) and a self-installation did not finish; else nothing.
std::optional<std::string> unfinished_without_package(const char *program_path);

// The package.xml beside the program, else in the current directory, checked
// to be the installer's; none with the message in `err`.
std::optional<OwnPackage> locate_own_package(const char *program_path, Purpose purpose,
                                             std::string &err);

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
