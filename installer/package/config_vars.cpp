// The ConfigReplace text replacements of a package, made in one file.
#include "platform/c_boundary.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::pkg;

namespace {

int replace_vars(MXML_NODE *doc, const char *file, const char *install_path, char *err,
                 size_t errlen) {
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
    if (!i_search_and_replace(file, search->c_str(), replacement->c_str(), err, errlen)) return 0;
  }
  return 1;
}

}  // namespace

extern "C" int i_config_replacevars_file(MXML_NODE *doc, const char *file, const char *install_path,
                                         const char * /*pkgdir*/, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return replace_vars(doc, file, install_path, err, errlen);
  });
}
