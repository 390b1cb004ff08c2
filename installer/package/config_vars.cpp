// The ConfigReplace text replacements of a package, made in one file.
#include "installer/package/config_vars.h"

#include <functional>

#include "installer/common/common_internal.h"
#include "installer/package/destination_walk.h"
#include "installer/package/replaced_files.h"
#include "platform/c_boundary.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::pkg;

namespace {

// Replaces every occurrence of the search text with the replacement in the
// file, rewriting it; false with the message in err.
using ReplaceInFile = std::function<bool(const char *search, const char *replacement, char *err,
                                         size_t errlen)>;

int replace_vars(MXML_NODE *doc, const char *file, const char *install_path,
                 const ReplaceInFile &replace_in_file, char *err, size_t errlen) {
  int count = 0;
  MXML_NODE **replaces = MXML_node_scan_matches(doc, "InstallPackage:ConfigReplace", &count);
  std::unique_ptr<MXML_NODE *, FreeDeleter> owner(replaces);
  for (int k = 0; k < count; ++k) {
    const char *old_tag = value(replaces[k], "OldTag");
    if (!old_tag) {
      put_message(err, errlen, "%s(): Valid OldTag not specified", kLogSource);
      return 0;
    }
    auto search = substitute(old_tag, install_path);
    const char *new_tag = value(replaces[k], "NewTag");
    auto replacement = substitute(new_tag ? new_tag : "", install_path);
    if (!search || !replacement) {
      put_message(err, errlen, "%s(): replacement too long", kLogSource);
      return 0;
    }
    // An empty search text would match everywhere: nothing to replace.
    if (search->empty() || !i_limitos_match(value(replaces[k], "LimitOs"))) continue;
    i_debuglog("%s(): replacing vars in %s (%s replaces %s)\r\n", kLogSource, file,
               replacement->c_str(), search->c_str());
    if (!replace_in_file(search->c_str(), replacement->c_str(), err, errlen)) return 0;
  }
  return 1;
}

}  // namespace

namespace korvane::pkg {

bool replace_vars_in_installed(MXML_NODE *doc, const char *install_path,
                               const std::string &destination, char *err, std::size_t errlen) {
  const auto in_installed = [&](const char *search, const char *replacement, char *e,
                                size_t n) {
    WalkFault fault;
    std::string why;
    std::optional<std::string> text = read_installed_file(install_path, destination, fault, why);
    if (text && replace_installed_file(install_path, destination,
                                       korvane::replace_every(*text, search, replacement), fault, why))
      return true;
    put_fault(e, n, fault, why);
    return false;
  };
  return replace_vars(doc, destination.c_str(), install_path, in_installed, err, errlen) == 1;
}

}  // namespace korvane::pkg

extern "C" int i_config_replacevars_file(MXML_NODE *doc, const char *file, const char *install_path,
                                         const char * /*pkgdir*/, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    const auto in_file = [file](const char *search, const char *replacement, char *e, size_t n) {
      return i_search_and_replace(file, search, replacement, e, n) == 1;
    };
    return replace_vars(doc, file, install_path, in_file, err, errlen);
  });
}
