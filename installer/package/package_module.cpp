/*
 * Loads a package's optional shared-library module and forwards undo callbacks to it.
 * `i_loadmodule` is the C entry: it clears its outputs and runs `load_module` inside
 * `at_c_boundary`. It then hands back the library handle and the function table that the library's
 * `get_module` returns. `LoadedModule` holds that pair, closing any earlier handle before a reload
 * and on destruction. `load_module` tries package.so, then package-64.so when the first exists but
 * fails to open, and rejects a table built against a newer API than this installer's.
 */
#include "installer/package/package_module.h"

#include <dlfcn.h>
#include <cstring>

#include "installer/package/package_text.h"
#include "platform/c_boundary.h"
#include "platform/module_trust.h"
#include "installer_common.h"
#include "installer_package.h"

namespace korvane::pkg {
namespace {

// Opens one module file, or writes "DL_OPEN: ..." into err.
void *open_module(const std::string &path, char *err, std::size_t errlen) {
  std::string why;
  // `load_trusted_module` decides whether the file is opened; its reason text becomes the
  // "DL_OPEN: ..." message.
  void *handle = load_trusted_module(path, why);
  if (!handle) put_message(err, errlen, "DL_OPEN: %s", why.c_str());
  return handle;
}

bool newer_than_supported(const i_package_module &m) {
  // Compares major, then minor, then release, like a tuple: a module at 3.1.0 against an API of
  // 3.0.9 is newer at minor, while an older minor returns false without looking at release.
  if (m.major != I_PACKAGE_API_MAJOR) return m.major > I_PACKAGE_API_MAJOR;
  if (m.minor != I_PACKAGE_API_MINOR) return m.minor > I_PACKAGE_API_MINOR;
  return m.release > I_PACKAGE_API_RELEASE;
}

}  // namespace

bool LoadedModule::load(const char *pkgdir, char *err, std::size_t errlen) {
  // Any library held before is closed first, so a second load never leaves the earlier handle
  // open.
  close();
  // `i_loadmodule` answers 1 on success, including when there is no package.so, in which case both
  // members stay null.
  return i_loadmodule(&handle_, &table_, pkgdir, err, errlen) == 1;
}

void LoadedModule::close() {
  // The table came from the library's `get_module`, so it is dropped together with the handle.
  table_ = nullptr;
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace korvane::pkg

namespace korvane::pkg {
namespace {

bool load_module(void *&handle, i_package_module *&table, const char *pkgdir, char *err,
                 std::size_t errlen) {
  const std::string dir = pkgdir ? pkgdir : "";
  const std::string path = fix_path(dir + "/package.so");
  // No package.so means the package has no module: success with handle and table left null.
  if (!i_file_exist(path.c_str())) {
    i_debuglog("%s(): module loaded\r\n", kLogSource);
    return true;
  }
  handle = open_module(path, err, errlen);
  if (!handle) {
    i_debuglog("%s(): module load failed: %s\r\n", kLogSource, err ? err : "");
    const std::string wide = fix_path(dir + "/package-64.so");
    if (!i_file_exist(wide.c_str())) return false;
    // The second attempt's error is discarded; if package-64.so also fails to open, `err` still
    // holds package.so's message.
    char ignored[256];
    handle = open_module(wide, ignored, sizeof ignored);
    if (!handle) return false;
    // Once the fallback opens, the first attempt's failure text is cleared so the caller sees no
    // error.
    if (err && errlen) std::memset(err, 0, errlen);
  }
  auto fail = [&]() {
    i_debuglog("%s(): module load failed: %s\r\n", kLogSource, err ? err : "");
    dlclose(handle);
    handle = nullptr;
    table = nullptr;
    return false;
  };
  // Clears any earlier error so that the `dlerror` read after `dlsym` belongs to this lookup.
  dlerror();
  auto get_module = reinterpret_cast<i_get_module_fn>(dlsym(handle, "get_module"));
  if (!get_module) {
    const char *e = dlerror();
    put_message(err, errlen, "DL_SYM: %s", e ? e : "get_module not found");
    i_debuglog("%s(): DL_SYM of get_module failed: %s\r\n", kLogSource, err ? err : "");
    dlclose(handle);
    handle = nullptr;
    return false;
  }
  table = get_module();
  if (!table) {
    put_message(err, errlen, "DL_SYM: get_module returned no table");
    return fail();
  }
  // Only a newer API is refused; a module built against an older one is accepted.
  if (newer_than_supported(*table)) {
    put_message(err, errlen,
                "Module was linked against installer api version greater than the current "
                "installer.  Please upgrade (%d.%d.%d > %d.%d.%d)",
                table->major, table->minor, table->release, I_PACKAGE_API_MAJOR,
                I_PACKAGE_API_MINOR, I_PACKAGE_API_RELEASE);
    return fail();
  }
  i_debuglog("%s(): module loaded\r\n", kLogSource);
  return true;
}

}  // namespace
}  // namespace korvane::pkg

extern "C" int i_loadmodule(void **handle, i_package_module **table, const char *pkgdir,
                            char *err, size_t errlen) {
  void *h = nullptr;
  i_package_module *t = nullptr;
  // Outputs are cleared first, so the caller sees nulls on every failure path.
  if (handle) *handle = nullptr;
  if (table) *table = nullptr;
  bool ok = korvane::at_c_boundary(err, errlen, false,
                                    [&] { return korvane::pkg::load_module(h, t, pkgdir, err, errlen); });
  // Success with no handle pointer to fill: the library is closed and the table dropped too.
  if (ok && !handle && h) {
    // Nobody to hand the library to: close it rather than leak it.
    dlclose(h);
    h = nullptr;
    t = nullptr;
  }
  if (handle) *handle = h;
  if (table) *table = t;
  return ok ? 1 : 0;
}

extern "C" int i_undo_pre_install(i_package_module *table, const char *package_xml,
                                  const char *pkgdir, const char *tmpdir, const char *workdir,
                                  const char *install_path, int mode, void **state,
                                  i_productversion *new_version, i_productversion *old_version,
                                  char *err, size_t errlen) {
  i_debuglog("%s(): enter\r\n", korvane::pkg::kLogSource);
  // No module or no callback counts as success (1).
  if (!table || !table->undo_pre_install) return 1;
  return table->undo_pre_install(package_xml, pkgdir, tmpdir, workdir, install_path, mode, state,
                                 new_version, old_version, err, errlen);
}

extern "C" int i_undo_pre_uninstall(i_package_module *table, const char *package_xml,
                                    const char *pkgdir, const char *tmpdir, const char *workdir,
                                    const char *install_path, int mode, void **state, char *err,
                                    size_t errlen) {
  i_debuglog("%s(): enter\r\n", korvane::pkg::kLogSource);
  if (!table || !table->undo_pre_uninstall) return 1;
  return table->undo_pre_uninstall(package_xml, pkgdir, tmpdir, workdir, install_path, mode,
                                   state, err, errlen);
}
