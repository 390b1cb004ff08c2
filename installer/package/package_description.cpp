// Reading package.xml: the document, the product version, the platform filter
// and the variables of path values.
#include <strings.h>

#include <cstring>

#include "installer/common/boundary_log.h"
#include "installer/package/package_text.h"
#include "installer_common.h"
#include "installer_package.h"

using namespace korvane::pkg;

extern "C" MXML_NODE *i_install_read_pkgxml(const char *pkgdir, char *err, size_t errlen) {
  // Runs inside `at_c_boundary`, with `nullptr` as the fallback answer; a NULL `pkgdir` gives the
  // path "/package.xml".
  return korvane::at_c_boundary(err, errlen, nullptr, [&]() -> MXML_NODE * {
    std::string path = std::string(pkgdir ? pkgdir : "") + "/package.xml";
    size_t len = 0;
    MallocText text(i_read_file(path.c_str(), &len, err, errlen));
    if (!text) return nullptr;
    // `MXML_parse` takes a signed 32-bit length, so text over 0x7fffffff bytes is refused before
    // the cast to `int32_t` could wrap.
    if (len > 0x7fffffff) {
      put_message(err, errlen, "package description too large: %s", path.c_str());
      return nullptr;
    }
    return MXML_parse(text.get(), int32_t(len), err, uint32_t(errlen));
  });
}

extern "C" i_productversion *i_productversion_fromxml(MXML_NODE *doc) {
  // The caller releases the result with `i_productversion_free`, which frees `product` and then
  // the struct.
  auto *v = static_cast<i_productversion *>(std::calloc(1, sizeof(i_productversion)));
  if (!v) return nullptr;
  v->product = i_strdup(value(doc, "InstallPackage:product"));
  v->major = i_atoi(value(doc, "InstallPackage:ver_major"));
  v->minor = i_atoi(value(doc, "InstallPackage:ver_minor"));
  v->release = i_atoi(value(doc, "InstallPackage:ver_release"));
  return v;
}

extern "C" int i_productversion_free(i_productversion *version) {
  if (!version) return 0;
  std::free(version->product);
  std::free(version);
  return 1;
}

extern "C" int i_limitos_match(const char *value) {
  // A NULL or empty filter matches any platform; otherwise only the three names below match,
  // ignoring case: "MacOSX" matches, "linux" does not.
  if (!value || !*value) return 1;
  for (const char *os : {"apple", "darwin", "macosx"})
    if (strcasecmp(value, os) == 0) return 1;
  return 0;
}

extern "C" char *i_resolve_installpath(const char *value, const char *install_path) {
  // NULL when `substitute` gives nothing (NULL value or a result over `kMaxPath`); otherwise the
  // caller owns the `i_strdup` copy.
  return korvane::at_c_boundary(nullptr, [&]() -> char * {
    auto resolved = substitute(value, install_path);
    return resolved ? i_strdup(resolved->c_str()) : nullptr;
  }, korvane::log_reason("i_resolve_installpath"));
}

extern "C" char *i_resolve_default_install_path(const char *path) { return i_fix_path(path); }
