/* What a package's own module (package.so) exports: get_module answers the
   address of its table, which stays owned by the module. */
#ifndef KORVANE_I_PACKAGE_MODULE_H
#define KORVANE_I_PACKAGE_MODULE_H

#include <stddef.h>

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The newest interface version this installer accepts. */
#define I_PACKAGE_API_MAJOR 1
#define I_PACKAGE_API_MINOR 0
#define I_PACKAGE_API_RELEASE 19

/* mode: 0 install, non-zero upgrade. state: one cell per sequence run, NULL
   at the start, the same address for every callback of the run. Non-zero
   answers success; 0 failure with a message in err. */
typedef int (*i_install_callback)(const char *package_xml, const char *pkgdir,
                                  const char *tmpdir, const char *workdir,
                                  const char *install_path, int mode, void **state,
                                  i_productversion *new_version,
                                  i_productversion *old_version, char *err,
                                  size_t errlen);
typedef int (*i_uninstall_callback)(const char *package_xml, const char *pkgdir,
                                    const char *tmpdir, const char *workdir,
                                    const char *install_path, int mode, void **state,
                                    char *err, size_t errlen);

typedef struct i_package_module {
  int major;
  int minor;
  int release;
  i_install_callback pre_install;
  i_install_callback undo_pre_install;
  i_install_callback post_install;
  i_install_callback undo_post_install;
  i_uninstall_callback pre_uninstall;
  i_uninstall_callback undo_pre_uninstall;
  i_uninstall_callback post_uninstall;
  i_uninstall_callback undo_post_uninstall;
} i_package_module;

typedef i_package_module *(*i_get_module_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
