// The Package entries of installer.xml: one per installed product, with the
// History of its updates.
#include <strings.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "i_installer_db.h"
#include "installer/db/installer_xml.h"
#include "installer_common.h"
#include "platform/installer_product.h"

namespace korvane::db {
namespace {

constexpr const char *kInvalid = "invalid installer.xml file";

std::string num(long value) { return std::to_string(value); }

// Compares the stored product text without regard to case. A null product, or a missing or empty
// product element, never matches.
bool same_product(MXML_NODE *package, const char *product) {
  if (!product) return false;
  const auto name = text_of(package, "product");
  return name && strcasecmp(name->c_str(), product) == 0;
}

int id_of(MXML_NODE *package) { return i_atoi(text_or_empty(package, "license_id").c_str()); }

// Update and package data: the id or the product names the entry.
bool names_entry(MXML_NODE *package, int id, const char *product) {
  // Either test is enough. With id 7 and product "X", an entry with license_id 7 and another
  // product matches, and so does one whose product is "x", whatever its id.
  return id_of(package) == id || same_product(package, product);
}

// Removal: id -1 is shared by every entry the installer made for itself, so
// such an entry is only taken when its product is the one given.
bool names_entry_to_remove(MXML_NODE *package, int id, const char *product) {
  // For example, removing id -1 with product "A" takes only an id -1 entry whose product is A.
  // Removing id 5 takes the first entry stored as 5, whatever its product.
  const int stored = id_of(package);
  if (stored == -1) return same_product(package, product);
  return stored == id;
}

template <typename Test>
MXML_NODE *find_package(MXML_NODE *base, Test test) {
  // Returns the first Package that passes test, in document order; later entries that also pass
  // are left alone.
  for (MXML_NODE *package : matches(base, "Installer:Package"))
    if (test(package)) return package;
  return nullptr;
}

void store_version(MXML_NODE *parent, const i_productversion &pv) {
  // Each set_text replaces the element's text, or appends the element when it is missing.
  set_text(parent, "VersionMajor", num(pv.major).c_str());
  set_text(parent, "VersionMinor", num(pv.minor).c_str());
  set_text(parent, "VersionRelease", num(pv.release).c_str());
}

// MXML_del_branch is given a parent and an index, so this finds the node's position in its
// parent's branch list. It answers -1 when the parent is missing or is not a tag, or when the node
// is not among its branches.
int index_among_siblings(MXML_NODE *node) {
  MXML_NODE *parent = node->parent;
  if (!parent || parent->type == MXML_TYPE_DATA) return -1;
  auto *tag = static_cast<MXML_TAG *>(parent->payload);
  for (int32_t i = 0; tag && i < tag->num_branches; ++i)
    if (tag->branches[i] == node) return i;
  return -1;
}

}  // namespace
}  // namespace korvane::db

using namespace korvane::db;

extern "C" int i_installer_insertpackageinfo(const i_productversion *pv, const char *compname,
                                             int id, const char *install_path,
                                             const char *radiv_name, char *err, size_t errlen) {
  // A null version is refused before the lock is taken or the file is read.
  if (!pv) {
    put_error(err, errlen, "invalid product version");
    return 0;
  }
  i_debuglog("%s(): enter\r\n", kMainFuncs);
  const int ok = edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    MXML_NODE *installer = first_match(base, "Installer");
    if (!installer) {
      failure.message = kInvalid;
      return false;
    }
    // Each call appends a new Package, even when one for the same product or id exists. Failures
    // inside append_element throw, so the whole entry is written or none of it is.
    MXML_NODE *package = append_element(installer, "Package", nullptr);
    if (!package) {
      failure.message = "unable to add Package to installer.xml";
      return false;
    }
    append_element(package, "product", pv->product);
    append_element(package, "compname", compname);
    append_element(package, "license_id", num(id).c_str());
    // A new entry starts as initial_install; updatepackageinfo later changes the type to reinstall
    // or upgrade.
    append_element(package, "type", "initial_install");
    append_element(package, "timestamp", num(std::time(nullptr)).c_str());
    append_element(package, "VersionMajor", num(pv->major).c_str());
    append_element(package, "VersionMinor", num(pv->minor).c_str());
    append_element(package, "VersionRelease", num(pv->release).c_str());
    append_element(package, "InstallPath", install_path);
    append_element(package, "RadivName", radiv_name);
    // Left empty here; each later update appends an Entry to it holding the values it replaces.
    append_element(package, "History", nullptr);
    return true;
  });
  if (ok) i_debuglog("%s(): exit(1)\r\n", kMainFuncs);
  return ok;
}

extern "C" int i_installer_updatepackageinfo(const i_productversion *pv, const char *compname,
                                             int id, const char *radiv_name, char *err,
                                             size_t errlen) {
  if (!pv) {
    put_error(err, errlen, "invalid product version");
    return 0;
  }
  return edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    // A file with no Package at all is reported as invalid, while one whose packages simply do not
    // match gets the "unable to locate" message.
    if (matches(base, "Installer:Package").empty()) {
      failure.message = kInvalid;
      return false;
    }
    MXML_NODE *package = find_package(
        base, [&](MXML_NODE *p) { return names_entry(p, id, pv->product); });
    if (!package) {
      failure.message = "unable to locate matching license to update in installer.xml";
      return false;
    }
    // The old values are read before any set_text, so the history entry records the previous state
    // and the new type can compare the old version with the new one.
    const int old_major = i_atoi(text_or_empty(package, "VersionMajor").c_str());
    const int old_minor = i_atoi(text_or_empty(package, "VersionMinor").c_str());
    const int old_release = i_atoi(text_or_empty(package, "VersionRelease").c_str());
    const long old_time = i_atol(text_or_empty(package, "timestamp").c_str());
    const std::string old_type = text_or_empty(package, "type");

    // The snapshot is kept only when the package has a History element; without one the old values
    // are overwritten and not recorded.
    if (MXML_NODE *history = first_match(package, "History")) {
      MXML_NODE *entry = append_element(history, "Entry", nullptr);
      if (entry) {
        append_element(entry, "timestamp", num(old_time).c_str());
        append_element(entry, "type", old_type.c_str());
        append_element(entry, "VersionMajor", num(old_major).c_str());
        append_element(entry, "VersionMinor", num(old_minor).c_str());
        append_element(entry, "VersionRelease", num(old_release).c_str());
      }
    }
    set_text(package, "compname", compname);
    set_text(package, "license_id", num(id).c_str());
    set_text(package, "timestamp", num(std::time(nullptr)).c_str());
    store_version(package, *pv);
    // For example, stored 2.1.0 with pv 2.1.0 gives "reinstall", while pv 2.2.0 gives "upgrade".
    const bool same = pv->major == old_major && pv->minor == old_minor && pv->release == old_release;
    set_text(package, "type", same ? "reinstall" : "upgrade");
    // A null or empty radiv_name leaves the stored RadivName as it is. compname, by contrast, is
    // always rewritten, and a null compname stores an empty text.
    if (radiv_name && *radiv_name) {
      i_debuglog("%s(): replacing marchname in installer.xml with %s\r\n", kMainFuncs, radiv_name);
      set_text(package, "RadivName", radiv_name);
    }
    return true;
  });
}

extern "C" int i_installer_removepackageinfo(int id, const char *product, char *err,
                                             size_t errlen) {
  // The installer's own record is never removed.
  if (korvane::is_installer_product(product)) return 1;
  return edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    if (matches(base, "Installer:Package").empty()) {
      failure.message = kInvalid;
      return false;
    }
    MXML_NODE *package = find_package(
        base, [&](MXML_NODE *p) { return names_entry_to_remove(p, id, product); });
    if (!package) {
      failure.message = "unable to locate matching license to remove from installer.xml";
      return false;
    }
    // The package's position is looked up first because the delete call takes the parent and an
    // index.
    const int index = index_among_siblings(package);
    char msg[256];
    // Deletes exactly one branch at that index. The file is written only when both the lookup and
    // the delete succeed.
    if (index < 0 || !MXML_del_branch(package->parent, index, 1, msg, sizeof msg)) {
      failure.message = "could not reverse lookup node to remove from installer.xml";
      return false;
    }
    return true;
  });
}

extern "C" int i_installer_appendpkgdata(int id, const char *product, const char *display_name,
                                         const char *install_dep, char *err, size_t errlen) {
  return edit_installer_xml(err, errlen, [&](MXML_NODE *base, Failure &failure) {
    if (matches(base, "Installer:Package").empty()) {
      failure.message = kInvalid;
      return false;
    }
    MXML_NODE *package =
        find_package(base, [&](MXML_NODE *p) { return names_entry(p, id, product); });
    // Returning false with an empty message makes edit_installer_xml answer 1, so a missing
    // package is not reported as an error.
    if (!package) return false;  // nothing to change: the file stays as it is
    // Null values store empty texts, which replace any earlier display_name or install_dep.
    set_text(package, "display_name", display_name);
    set_text(package, "install_dep", install_dep);
    return true;
  });
}
