/* Combined package operations (fetch the archives, run the archive-level
   operation, record it), the archive-level install, upgrade and uninstall,
   the uninstall-entry hooks, and the interactive package-action flows. */
#ifndef KORVANE_INSTALLER_COMBINED_H
#define KORVANE_INSTALLER_COMBINED_H

#include <stddef.h>

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Combined operations on row `index` of `rows`; 1 done, 0 failed (message in err). */
int i_combined_install_package(int online, const char *user, const char *password,
                               const char *offline_dir, i_license_list *rows, int index,
                               int major, int minor, int release, int force_default,
                               char *err, size_t errlen);
/* A reinstall when the version is the row's installed one. */
int i_combined_upgrade_package(int online, const char *user, const char *password,
                               const char *offline_dir, i_license_list *rows, int index,
                               int major, int minor, int release, char *err, size_t errlen);
int i_combined_uninstall_package(int online, const char *user, const char *password,
                                 const char *offline_dir, i_license_list *rows, int index,
                                 char *err, size_t errlen);

/* Archive-level operations: unpack, run the package engine, record, clean up. */
int i_installer_installpackage(const char *archive, const i_productversion *pv, int id,
                               const char *compname, int force_default, char *err,
                               size_t errlen);
int i_installer_upgradepackage(const char *old_archive, const char *new_archive,
                               const i_productversion *old_pv, const i_productversion *new_pv,
                               const char *install_path, int id, const char *compname,
                               char *err, size_t errlen);
int i_installer_uninstallpackage(const char *archive, int id, const i_productversion *pv,
                                 const char *install_path, char *err, size_t errlen);

/* Uninstall-entry hooks; nothing to do on this platform, both answer 1. */
int i_create_uninstallentry(const char *pkgdir, int id, const char *install_path);
int i_remove_uninstallentry(const char *pkgdir, int id, const char *install_path);

/* Package-action flows on a row of global_licenses: 1 done, 0 declined or
   cancelled, -1 refused or failed (a message has been given). */
int i_gui_install(int row);
int i_gui_upgrade(int row);
int i_gui_uninstall(int row);
/* 1 chosen (outputs set), 0 cancelled, -1 nothing to choose or failure. The
   outputs hold the start version on entry. */
int i_gui_getversion(i_license_list *rows, int count, int row, int *major, int *minor,
                     int *release);
int i_product_installed(i_license_list *rows, int count, int row);
/* The display name of the first row of `product`, else `product` itself. */
const char *i_resolve_displayname(i_license_list *rows, int count, const char *product);

#ifdef __cplusplus
}
#endif

#endif
