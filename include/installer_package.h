/* The package description (package.xml), its file engine and the install and
   uninstall sequences. */
#ifndef KORVANE_INSTALLER_PACKAGE_H
#define KORVANE_INSTALLER_PACKAGE_H

#include <stddef.h>

#include "i_license_list.h"
#include "i_package_module.h"
#include "mxml.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File record types. */
#define I_FILE_EXEC 1
/* These codes are the values kept in the type field of i_install_files_st. */
#define I_FILE_CONF 2
#define I_FILE_DOC 3
#define I_FILE_DIR 4
#define I_FILE_PLAIN 5

/* Records come as an array returned by i_populate_files_st, which puts the array's length in
   *count; i_install_files_free takes that array back with the same count. */
typedef struct i_install_files_st {
  char *source;      /* normalised path in the package directory */
  char *destination; /* normalised destination path */
  int type;          /* I_FILE_* */
  /* Since 0 means that no mode is named, permission bits of all zero cannot be told apart from an
     absent mode. */
  int mode;          /* permission bits, 0 when none is named */
  char *owner;       /* or NULL */
  char *group;       /* or NULL */
} i_install_files_st;

/* i_config_files_backuppath returns these as an array through list and count and hands back the
   backup directory through backup_dir; i_free_backuppath takes the array and the same count. */
typedef struct i_backuppath_st {
  char *installed; /* the configuration file under the install path */
  char *backup;    /* its backup in the backup directory */
  char *base;      /* last path component of installed */
  char *source;    /* the file in the package directory */
} i_backuppath_st;

/* The tree returned here is the doc argument that i_productversion_fromxml, i_populate_files_st,
   the install and uninstall file calls and the EULA and readme calls take. */
MXML_NODE *i_install_read_pkgxml(const char *pkgdir, char *err, size_t errlen);
i_productversion *i_productversion_fromxml(MXML_NODE *doc);
int i_productversion_free(i_productversion *version);
int i_limitos_match(const char *value);
char *i_resolve_installpath(const char *value, const char *install_path);
char *i_resolve_default_install_path(const char *path);

/* install_path and pkgdir are the two roots behind the record's destination and source paths, both
   of which are kept normalised. */
i_install_files_st *i_populate_files_st(MXML_NODE *doc, const char *install_path,
                                        const char *pkgdir, int *count, char *err,
                                        size_t errlen);
int i_install_files_free(i_install_files_st *files, int count);
/* i_doinstall_files works from an already parsed doc, while the _easy form takes no doc at all,
   only pkgdir; both take tmpdir and write a message into err. */
int i_doinstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                      const char *tmpdir, char *err, size_t errlen);
int i_doinstall_files_easy(const char *pkgdir, const char *install_path,
                           const char *tmpdir, char *err, size_t errlen);
int i_uninstall_files(MXML_NODE *doc, const char *install_path, const char *pkgdir,
                      const char *tmpdir, char *err, size_t errlen);

/* list, count and backup_dir are all out-pointers; pkgdir, workdir and install_path are the same
   three directories that i_backupconfigs and i_restoreconfigs take. */
int i_config_files_backuppath(i_backuppath_st **list, int *count, char **backup_dir,
                              const char *pkgdir, const char *workdir,
                              const char *install_path, char *err, size_t errlen);
int i_free_backuppath(i_backuppath_st *list, int count);
/* Backup and restore take identical directory arguments, so a restore is meant to receive the
   values that were given to the backup. */
int i_backupconfigs(const char *pkgdir, const char *workdir, const char *install_path,
                    char *err, size_t errlen);
int i_restoreconfigs(const char *pkgdir, const char *workdir, const char *install_path,
                     char *err, size_t errlen);
int i_config_replacevars_file(MXML_NODE *doc, const char *file, const char *install_path,
                              const char *pkgdir, char *err, size_t errlen);

int i_install_showeula(MXML_NODE *doc, const char *pkgdir);
int i_install_showreadme(MXML_NODE *doc, const char *install_path);

/* Package modules and the sequences. */
int i_loadmodule(void **handle, i_package_module **table, const char *pkgdir, char *err,
                 size_t errlen);
/* The undo calls take the module table that i_loadmodule fills and take the state pointer by
   address, so a module's state can be read and replaced; only the install form also gets the new
   and old product versions. */
int i_undo_pre_install(i_package_module *table, const char *package_xml,
                       const char *pkgdir, const char *tmpdir, const char *workdir,
                       const char *install_path, int mode, void **state,
                       i_productversion *new_version, i_productversion *old_version,
                       char *err, size_t errlen);
int i_undo_pre_uninstall(i_package_module *table, const char *package_xml,
                         const char *pkgdir, const char *tmpdir, const char *workdir,
                         const char *install_path, int mode, void **state, char *err,
                         size_t errlen);
/* installed_path is an out-pointer to a char string, and skip_eula is the flag that sits beside
   the EULA step of i_install_showeula. */
int i_install_package(const char *pkgdir, const char *prevdir, const char *tmpdir,
                      const char *workdir, const char *install_path, int mode,
                      char **installed_path, int skip_eula, char *err, size_t errlen);
int i_uninstall_package(const char *pkgdir, const char *tmpdir, const char *workdir,
                        const char *install_path, int mode, char *err, size_t errlen);
int i_CreateShortcutsToProgram(const char *target_path, const char *program_args,
                               const char *menu_subfolder, const char *name,
                               const char *description, const char *icon_path,
                               int desktop_icon, int all_users, char *err, size_t errlen);
/* Removal is given only menu_subfolder, name, desktop_icon and all_users to find the shortcuts by,
   so it has to be called with the same values that creation used. */
int i_RemoveShortcutsToProgram(const char *menu_subfolder, const char *name,
                               int desktop_icon, int all_users, char *err, size_t errlen);

#ifdef __cplusplus
}
#endif

#endif
