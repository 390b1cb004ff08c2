// A package of `files` files of `size` bytes, with its package.xml read, in a
// folder of its own below the temporary folder; removed again at the end.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer_package.h"
#include "mxml.h"

namespace bench {

struct Tree {
  std::string root, pkg, dest, tmp;
  MXML_NODE *doc = nullptr;
  Tree(int files, std::size_t size) {
    // TMPDIR only: TEMP is pointed into the tree below, for the debug log.
    const char *base = std::getenv("TMPDIR");
    root = std::string(base && *base ? base : "/tmp") + "/korvane-bench-" + std::to_string(files);
    std::filesystem::remove_all(root);
    pkg = root + "/pkg";
    dest = root + "/dest";
    tmp = root + "/tmp";
    std::filesystem::create_directories(pkg + "/data");
    std::filesystem::create_directories(tmp);
    setenv("TEMP", tmp.c_str(), 1);  // the debug log stays inside the bench's folder
    std::string body(size, 'x');
    for (int i = 0; i < files; ++i) std::ofstream(pkg + "/data/f" + std::to_string(i), std::ios::binary) << body;
    std::ofstream(pkg + "/package.xml")
        << "<InstallPackage><Files><DefaultOwner>" << getpwuid(geteuid())->pw_name
        << "</DefaultOwner><DefaultFilePerms>644</DefaultFilePerms><File><Name>data/*</Name>"
           "<DefaultInstallPath>$install_path$/data</DefaultInstallPath></File></Files></InstallPackage>";
    char err[256];
    doc = i_install_read_pkgxml(pkg.c_str(), err, sizeof err);
  }
  ~Tree() {
    char err[64];
    MXML_free_node(doc, err, sizeof err);
    std::filesystem::remove_all(root);
  }
};

}  // namespace bench
