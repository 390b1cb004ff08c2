// The File elements of a package description as a flat list of copy
// operations.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mxml.h"

namespace korvane::pkg {

struct FileRecord {
  std::string source;
  std::string destination;
  int type = 0;
  int mode = 0;
  std::optional<std::string> owner;
  std::optional<std::string> group;
};

// Which elements a list holds: a step that needs only the configuration
// files does not read the package's other files.
enum class Listed { kAll, kConfigs };

// The records in document order. nullopt, with a message, when an element
// names a path that is refused (a ".." component, a folder named "." or
// "..", a path over the length limit); with kConfigs, only configuration
// elements are listed and checked.
std::optional<std::vector<FileRecord>> file_list(MXML_NODE *doc, const char *install_path,
                                                 const char *pkgdir, char *err,
                                                 std::size_t errlen, Listed listed = Listed::kAll);

// Links in a package count as what they lead to only inside its folder. The
// list refuses one that leads outside ("refused package link: %s"); a copy
// checks the file it opened again against the real path of the folder.
std::string real_package_folder(const char *pkgdir);
bool open_file_inside(int fd, const std::string &real_folder);

}  // namespace korvane::pkg
