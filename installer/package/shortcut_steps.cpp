/*
 * Carries out a package document's ShortCut and RegKey elements: shortcuts are made or removed
 * through the i_ hooks for elements whose LimitOs matches, and RegKey elements are only checked
 * for their four values; each failure is logged and the next element taken.
 */
#include <cstdlib>
#include <string>

#include "installer/package/package_text.h"
#include "installer/package/sequence_steps.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {
namespace {

template <typename Visit>
void for_each_element(MXML_NODE *doc, const char *path, Visit &&visit) {
  int count = 0;
  MXML_NODE **nodes = MXML_node_scan_matches(doc, path, &count);
  // The match array is freed with FreeDeleter after the visits; with a count of zero nothing is
  // read from it.
  std::unique_ptr<MXML_NODE *, FreeDeleter> owner(nodes);
  for (int k = 0; k < count; ++k) visit(nodes[k]);
}

// Substitutes the install path into the value value_either picks from the two names and fixes the
// path; an empty string when substitution yields nothing.
std::string resolved(MXML_NODE *node, const char *first, const char *second, const char *install_path) {
  auto v = substitute(value_either(node, first, second), install_path);
  return v ? fix_path(*v) : std::string();
}

}  // namespace

void create_shortcuts(MXML_NODE *doc, const char *install_path) {
  for_each_element(doc, "InstallPackage:ShortCut", [&](MXML_NODE *s) {
    if (!i_limitos_match(value(s, "LimitOs"))) return;
    std::string target = resolved(s, "MacOSXPath", "DefaultPath", install_path);
    std::string icon = resolved(s, "MacOSXIcon", "DefaultIcon", install_path);
    // Only the target must exist; the icon path is passed on unchecked.
    if (!i_file_exist(target.c_str())) {
      i_debuglog("%s(): unable to create shortcut. %s does not exist\r\n", kLogSource, target.c_str());
      return;
    }
    char err[255] = "";
    if (i_CreateShortcutsToProgram(target.c_str(), value(s, "ProgramArgs"), value(s, "MenuSubFolder"),
                                   value(s, "Name"), value(s, "Description"), icon.c_str(),
                                   i_atoi(value(s, "DesktopIcon")), i_atoi(value(s, "AllUsers")), err,
                                   sizeof err))
      i_debuglog("%s(): shortcut created to %s\r\n", kLogSource, target.c_str());
    else
      i_debuglog("%s(): unable to create shortcut: %s\r\n", kLogSource, err);
  });
}

void check_regkeys(MXML_NODE *doc, const char *install_path) {
  for_each_element(doc, "InstallPackage:RegKey", [&](MXML_NODE *k) {
    const char *master = value(k, "MasterKey");
    const char *sub = value(k, "SubKey");
    const char *key = value(k, "Key");
    const char *val = value(k, "Value");
    if (master && sub && key && val) {
      substitute(val, install_path);  // no registry here: nothing more to do
      return;
    }
    // Missing values are printed as empty strings, since a null cannot be given for %s.
    i_debuglog("%s(): improper parameters masterkey=%s, subkey=%s, key=%s, value=%s\r\n", kLogSource,
               master ? master : "", sub ? sub : "", key ? key : "", val ? val : "");
  });
}

void remove_shortcuts(MXML_NODE *doc) {
  for_each_element(doc, "InstallPackage:ShortCut", [&](MXML_NODE *s) {
    // The same LimitOs filter as creation, but no target check: removal goes by menu folder and
    // name only.
    if (!i_limitos_match(value(s, "LimitOs"))) return;
    char err[255] = "";
    const char *name = value(s, "Name");
    if (!i_RemoveShortcutsToProgram(value(s, "MenuSubFolder"), name, i_atoi(value(s, "DesktopIcon")),
                                    i_atoi(value(s, "AllUsers")), err, sizeof err))
      i_debuglog("%s(): unable to remove shortcut for %s\r\n", kLogSource, name ? name : "");
  });
}

}  // namespace korvane::pkg
