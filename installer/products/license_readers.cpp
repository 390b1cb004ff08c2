// Product rows from the offline product file and from installer.xml, the
// cross-reference of the two, and the archive name lookup.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/c_boundary.h"
#include "installer/common/common_internal.h"
#include "installer/db/xml_text.h"
#include "installer/products/license_sort.h"
#include "installer/products/row_names.h"
#include "i_gui.h"
#include "installer_common.h"
#include "installer_licenses.h"

namespace korvane {
namespace {

// Frees a parsed document through MXML_free_node; the error text that call fills goes into a local
// buffer and is dropped.
struct NodeDeleter {
  void operator()(MXML_NODE *n) const {
    char e[64];
    MXML_free_node(n, e, sizeof e);
  }
};
using Document = std::unique_ptr<MXML_NODE, NodeDeleter>;
using Nodes = std::unique_ptr<MXML_NODE *, FreeDeleter>;

// Copies text into the caller's buffer, truncating to errlen; a null buffer or a zero length
// leaves it untouched.
void put(char *err, size_t errlen, const char *text) {
  if (err && errlen) std::snprintf(err, errlen, "%s", text);
}

Document parse(const char *text, char *err, size_t errlen) {
  size_t len = std::strlen(text);
  // MXML_parse takes the length as int32_t, so a text longer than 0x7fffffff bytes is refused
  // before the cast.
  if (len > 0x7fffffff) {
    put(err, errlen, "XML text too large");
    return nullptr;
  }
  return Document(MXML_parse(text, int32_t(len), err, uint32_t(errlen)));
}

// The scan's array is freed by the Nodes holder on return, after its node pointers are copied out.
// Those pointers stay valid only while the parsed document lives. A null scan result gives an
// empty vector.
std::vector<MXML_NODE *> matches(MXML_NODE *node, const char *path) {
  int count = 0;
  Nodes nodes(MXML_node_scan_matches(node, path, &count));
  if (!nodes) return {};
  return std::vector<MXML_NODE *>(nodes.get(), nodes.get() + count);
}

const char *text_of(MXML_NODE *node, const char *path) { return i_mxml_grab_first_value(node, path); }

// Both files are XML: their texts hold the five predefined entities (the
// database escapes what it stores, a product file written by any XML tool
// does the same), decoded once here, so rows get the values themselves.
char *stored_copy(MXML_NODE *node, const char *path) {
  const char *raw = text_of(node, path);
  return raw ? i_strdup(db::xml_unescape(raw).c_str()) : nullptr;
}

char **stored_list(MXML_NODE *node, const char *path) {
  const char *raw = text_of(node, path);
  // The unescaped text is split on semicolons into a null-terminated list, which free_row_contents
  // later frees through i_free_nulltermlist.
  return raw ? i_parse_semicolonsep(db::xml_unescape(raw).c_str()) : nullptr;
}

// The text of an element node itself: its first child when that is text.
const char *own_text(MXML_NODE *element) {
  auto *tag = static_cast<MXML_TAG *>(element->payload);
  // An element with no children, or whose first child is another element, has no own text and
  // yields nullptr.
  if (element->type != MXML_TYPE_TAG || !tag || tag->num_branches < 1) return nullptr;
  MXML_NODE *first = tag->branches[0];
  return first->type == MXML_TYPE_DATA ? static_cast<const char *>(first->payload) : nullptr;
}

// A missing text leaves all three parts 0, since i_parse_version zeroes them before it checks for
// null.
void parse_version3(const char *text, int (&v)[3]) { i_parse_version(text, &v[0], &v[1], &v[2]); }

// Missing parts become empty: os "MacOSX" with arch "ppc" gives "MacOSX-ppc", and a header with
// neither gives "-".
char *platform_text(const char *os, const char *arch) {
  std::string s = std::string(os ? os : "") + "-" + (arch ? arch : "");
  return i_strdup(s.c_str());
}

// The texts and nodes point into the parsed document, so they are usable only while that document
// is alive. ids holds every Installer:Package:license_id node.
struct InstalledHeader {
  const char *os, *arch, *ext;
  std::vector<MXML_NODE *> ids;
};

InstalledHeader installed_header(MXML_NODE *doc) {
  return {text_of(doc, "Installer:OSType"), text_of(doc, "Installer:Arch"),
          text_of(doc, "Installer:Ext"), matches(doc, "Installer:Package:license_id")};
}

// The fields that a row takes from the installed Package, whether it was
// offered or not.
void fill_installed(i_license_list &row, MXML_NODE *package, const InstalledHeader &h) {
  // Each owned field is freed before it is replaced, so this can run on a row that already holds
  // values, such as an offered row matched by cross_reference.
  std::free(row.installed_ext);
  // An empty or missing Ext is passed on as nullptr.
  row.installed_ext = i_strdup(h.ext && *h.ext ? h.ext : nullptr);
  row.installed_version[0] = i_atoi(text_of(package, "VersionMajor"));
  row.installed_version[1] = i_atoi(text_of(package, "VersionMinor"));
  row.installed_version[2] = i_atoi(text_of(package, "VersionRelease"));
  row.install_time = i_atol(text_of(package, "Timestamp"));
  std::free(row.install_path);
  // In the one form a run journals and compares it in, whatever form an
  // older version recorded it in.
  const char *recorded = text_of(package, "InstallPath");
  row.install_path =
      recorded ? i_strdup(canonical_path(db::xml_unescape(recorded)).c_str()) : nullptr;
  std::free(row.radiv_name);
  row.radiv_name = stored_copy(package, "RadivName");
}

// Compared ignoring case; a null product is never the installer.
bool is_installer(const char *product) { return product && strcasecmp(product, "installer") == 0; }

// Returns 1 with a calloc'd row array, or 0 with a message in err. On every failure *rows is left
// as the caller had it.
int read_offline(i_license_list **rows, int *count, const char *xml, char *err, size_t errlen) {
  *count = 0;
  if (!xml) {
    put(err, errlen, "XML license profile blank");
    return 0;
  }
  Document doc = parse(xml, err, errlen);
  if (!doc) return 0;
  auto licenses = matches(doc.get(), "LicenseList:License");
  if (licenses.empty()) {
    put(err, errlen, "No licenses");
    return 0;
  }
  // calloc zeroes each row, so the fields this loop leaves out, install_state and the installed
  // ones among them, start as 0 or null. The sort reads install state 0 as offered only.
  auto *out = static_cast<i_license_list *>(std::calloc(licenses.size(), sizeof(i_license_list)));
  // A failed allocation returns 0 without a message.
  if (!out) return 0;
  for (size_t k = 0; k < licenses.size(); ++k) {
    MXML_NODE *l = licenses[k];
    i_license_list &r = out[k];
    r.id = i_atoi(text_of(l, "id"));
    r.group_id = i_atoi(text_of(l, "group_id"));
    r.ts = i_atol(text_of(l, "ts"));
    r.product = stored_copy(l, "product");
    r.display_name = stored_copy(l, "display_name");
    r.opsys = stored_copy(l, "opsys");
    r.compname = stored_copy(l, "compname");
    parse_version3(text_of(l, "max_release_version"), r.max_release);
    parse_version3(text_of(l, "max_beta_version"), r.max_beta);
    parse_version3(text_of(l, "official_release_version"), r.official_release);
    r.install_dep = stored_list(l, "install_dep");
    // The osexts text is needed only while it is parsed into pairs; the holder frees it at the end
    // of each iteration.
    std::unique_ptr<char, FreeDeleter> osexts(stored_copy(l, "osexts"));
    r.osexts = i_parse_osexts(osexts.get(), &r.osext_count);
  }
  *rows = out;
  *count = int(licenses.size());
  return 1;
}

// Every installed license_id becomes one row marked I_STATE_INSTALLED_ONLY, with its platform
// built from the header's OSType and Arch.
int read_installed(i_license_list **rows, int *count, const char *xml, char *err, size_t errlen) {
  *rows = nullptr;
  *count = 0;
  if (!xml) {
    put(err, errlen, "XML license profile blank");
    return 0;
  }
  Document doc = parse(xml, err, errlen);
  if (!doc) return 0;
  InstalledHeader h = installed_header(doc.get());
  if (h.ids.empty()) {
    put(err, errlen, "no installed licenses");
    // No installed packages is not a failure: 1 is returned with no rows, although err still
    // receives a message.
    return 1;
  }
  auto *out = static_cast<i_license_list *>(std::calloc(h.ids.size(), sizeof(i_license_list)));
  if (!out) return 0;
  for (size_t k = 0; k < h.ids.size(); ++k) {
    // All other fields are read from the id node's parent Package.
    MXML_NODE *p = h.ids[k]->parent;
    i_license_list &r = out[k];
    r.id = i_atoi(own_text(h.ids[k]));
    r.install_state = I_STATE_INSTALLED_ONLY;
    r.product = stored_copy(p, "product");
    r.compname = stored_copy(p, "compname");
    r.display_name = stored_copy(p, "display_name");
    r.opsys = platform_text(h.os, h.arch);
    fill_installed(r, p, h);
    // With nothing offered, the installed version also serves as the maximum release.
    for (int v = 0; v < 3; ++v) r.max_release[v] = r.installed_version[v];
    r.install_dep = stored_list(p, "install_dep");
  }
  *rows = out;
  *count = int(h.ids.size());
  return 1;
}

// Merges the installed packages from installer.xml into the offered rows. Rows with unfit names
// are dropped first, even when the XML then fails to parse. Each installed id looks for the first
// offered row with that id that is not the installer. Failing that, an installed installer takes
// the first offered installer row whose platform matches the installed one. A matched row becomes
// I_STATE_OFFERED_INSTALLED; an unmatched id appends an installed-only row. Both kinds then
// receive the installed fields, and the list is sorted.
int cross_reference(i_license_list **rows, int *count, const char *xml, char *err, size_t errlen) {
  // Every offered list, offline or the account's, passes here before it is
  // shown or recorded.
  for (const std::string &refused : refuse_rows_with_unfit_names(*rows, count))
    i_message_box(refused.c_str());
  if (!xml) {
    put(err, errlen, "XML license profile blank");
    return 0;
  }
  Document doc = parse(xml, err, errlen);
  if (!doc) return 0;
  InstalledHeader h = installed_header(doc.get());
  if (h.ids.empty()) {
    put(err, errlen, "no installed licenses");
    return 1;
  }
  std::unique_ptr<char, FreeDeleter> own_platform(platform_text(h.os, h.arch));
  for (MXML_NODE *id_node : h.ids) {
    const char *id_text = own_text(id_node);
    int id = i_atoi(id_text);
    // An id element without text, or whose text reads as 0, is skipped, so it neither marks nor
    // adds a row.
    if (!id_text || id == 0) continue;
    MXML_NODE *p = id_node->parent;
    std::unique_ptr<char, FreeDeleter> stored_name(stored_copy(p, "product"));
    const char *pname = stored_name.get();
    int match = -1, remembered = -1;
    for (int k = 0; k < *count; ++k) {
      const i_license_list &r = (*rows)[k];
      if (r.id == id && !is_installer(r.product)) {
        match = k;
        break;
      }
      // remembered keeps only the first installer row on the same platform. The loop breaks on an
      // id match, so any such match wins over remembered, even when it comes later in the list.
      if (remembered < 0 && is_installer(pname) && is_installer(r.product) &&
          i_strcasecmp(r.opsys, own_platform.get()) == 0)
        remembered = k;
    }
    if (match < 0) match = remembered;
    if (match >= 0) {
      i_license_list &r = (*rows)[match];
      // An offered row with id -1 takes the installed id and compname. For example, an installer
      // row sent as -1 and matched to installed id 42 becomes row 42.
      if (r.id == -1) {
        std::free(r.compname);
        r.compname = stored_copy(p, "compname");
        r.id = id;
      }
      r.install_state = I_STATE_OFFERED_INSTALLED;
    } else {
      // Grows the array by one row at a time. If realloc fails, *rows still points to the old
      // array of *count rows, so the caller can still free them.
      auto *grown = static_cast<i_license_list *>(
          std::realloc(*rows, sizeof(i_license_list) * size_t(*count + 1)));
      if (!grown) {
        put(err, errlen, "out of memory");
        return 0;
      }
      *rows = grown;
      match = (*count)++;
      i_license_list &r = grown[match];
      // realloc does not zero the new row, so it is cleared before fill_installed frees its
      // pointer fields.
      std::memset(&r, 0, sizeof r);
      r.id = id;
      r.install_state = I_STATE_INSTALLED_ONLY;
      r.product = i_strdup(pname);
      r.display_name = stored_copy(p, "display_name");
      r.compname = stored_copy(p, "compname");
      r.max_release[0] = i_atoi(text_of(p, "VersionMajor"));
      r.max_release[1] = i_atoi(text_of(p, "VersionMinor"));
      r.max_release[2] = i_atoi(text_of(p, "VersionRelease"));
      r.opsys = i_strdup(own_platform.get());
    }
    // Runs for matched and appended rows alike, overwriting the installed fields and install_path
    // from this Package.
    fill_installed((*rows)[match], p, h);
  }
  // Sorting happens once, after every id is merged, so the indexes found inside the loop stay
  // valid while it runs.
  sort_licenses(*rows, *count);
  return 1;
}

// Returns a heap copy of the file name under files:file of the license with this id, for the
// version major.minor.release and this system's extension. Otherwise it returns nullptr with a
// message.
char *download_file(const char *xml, int id, int major, int minor, int release, char *err,
                    size_t errlen) {
  if (!xml) {
    put(err, errlen, "XML license profile blank");
    return nullptr;
  }
  Document doc = parse(xml, err, errlen);
  if (!doc) return nullptr;
  auto ids = matches(doc.get(), "LicenseList:License:id");
  if (ids.empty()) {
    put(err, errlen, "No licenses found");
    return nullptr;
  }
  MXML_NODE *license = nullptr;
  for (MXML_NODE *n : ids)
    if (i_atoi(own_text(n)) == id) {
      license = n->parent;
      break;
    }
  if (!license) {
    put(err, errlen, "No matching license");
    return nullptr;
  }
  auto files = matches(license, "files:file");
  if (files.empty()) {
    put(err, errlen, "No keys found");
    return nullptr;
  }
  char version[64];
  // For example, 3, 1 and 12 give "3.1.12", which is compared exactly with each file's version
  // attribute, so a file marked "3.1" does not match.
  std::snprintf(version, sizeof version, "%d.%d.%d", major, minor, release);
  const char *own_ext = "";  // this system's platform extension is empty
  char e[8];
  for (MXML_NODE *f : files) {
    auto *tag = static_cast<MXML_TAG *>(f->payload);
    const char *v = MXML_tag_get_element(tag, "version", e, sizeof e);
    const char *ext = MXML_tag_get_element(tag, "ext", e, sizeof e);
    if (!v || std::strcmp(v, version) != 0 || tag->num_branches < 1) continue;
    bool ext_empty = !ext || !*ext;
    // Because own_ext is empty, only a file with no ext attribute, or an empty one, matches; any
    // file with a nonempty ext is skipped.
    bool ext_match = ext_empty ? !*own_ext : (*own_ext && strcasecmp(ext, own_ext) == 0);
    if (!ext_match) continue;
    const char *name = own_text(f);
    // A matching file without text ends the search at once, so later files are not tried and the
    // not-found message follows.
    if (!name) break;  // the chosen element holds no text
    return i_strdup(name);
  }
  put(err, errlen, "file matching version/ext not found");
  return nullptr;
}

// Reads the whole file at path, with err passed to i_read_file, and hands its text to use. If the
// read fails, it returns the value-initialised result of use's type: 0 or nullptr. The text is
// freed after use returns.
template <typename F>
auto with_file(const char *path, char *err, size_t errlen, F &&use) -> decltype(use("")) {
  size_t len = 0;
  std::unique_ptr<char, FreeDeleter> text(i_read_file(path, &len, err, errlen));
  if (!text) return decltype(use(""))();
  return use(text.get());
}

}  // namespace
}  // namespace korvane

using namespace korvane;

extern "C" int i_retrieve_licenses_xml(i_license_list **rows, int *count, const char *xml_text,
                                       char *err, size_t errlen) {
  // Each C entry runs its C++ work inside at_c_boundary, with a fallback that matches its own
  // failure return: 0 here, nullptr for the download lookups.
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return read_offline(rows, count, xml_text, err, errlen);
  });
}

extern "C" int i_retrieve_licenses_xmlfile(i_license_list **rows, int *count, const char *path,
                                           char *err, size_t errlen) {
  *count = 0;
  return with_file(path, err, errlen, [&](const char *text) {
    return i_retrieve_licenses_xml(rows, count, text, err, errlen);
  });
}

extern "C" int i_retr_installed_licenses(i_license_list **rows, int *count, const char *xml_text,
                                         char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return read_installed(rows, count, xml_text, err, errlen);
  });
}

extern "C" int i_retr_installed_licenses_byfile(i_license_list **rows, int *count, const char *path,
                                                char *err, size_t errlen) {
  *rows = nullptr;
  *count = 0;
  return with_file(path, err, errlen, [&](const char *text) {
    return i_retr_installed_licenses(rows, count, text, err, errlen);
  });
}

extern "C" int i_crossreference_installed(i_license_list **rows, int *count, const char *xml_text,
                                          char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, 0, [&]() -> int {
    return cross_reference(rows, count, xml_text, err, errlen);
  });
}

extern "C" int i_crossreference_installed_byfile(i_license_list **rows, int *count, const char *path,
                                                 char *err, size_t errlen) {
  // Nothing is cleared here: if the file cannot be read, the offered list passed in stays as it
  // was.
  return with_file(path, err, errlen, [&](const char *text) {
    return i_crossreference_installed(rows, count, text, err, errlen);
  });
}

extern "C" char *i_retrieve_downloadfile_xml(const char *xml_text, int id, int major, int minor,
                                             int release, char *err, size_t errlen) {
  return korvane::at_c_boundary(err, errlen, nullptr, [&]() -> char * {
    return download_file(xml_text, id, major, minor, release, err, errlen);
  });
}

extern "C" char *i_retrieve_downloadfile_xmlfile(const char *path, int id, int major, int minor,
                                                 int release, char *err, size_t errlen) {
  return with_file(path, err, errlen, [&](const char *text) {
    return i_retrieve_downloadfile_xml(text, id, major, minor, release, err, errlen);
  });
}
