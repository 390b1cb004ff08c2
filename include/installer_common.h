/* The engine's common utilities: NULL-tolerant strings, paths, files,
 * directories, the two XML helpers and the debug log. Exported by name for
 * the user-interface modules and the package modules. */
#ifndef KORVANE_INSTALLER_COMMON_H
#define KORVANE_INSTALLER_COMMON_H

#include <stddef.h>
#include <sys/types.h>

#include "mxml.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a directory list; "." and ".." are never listed. */
typedef struct i_directory_entry {
  char *name;
  int is_dir;
} i_directory_entry;

/* Strings; NULL is a value, never an error. */
size_t i_strlen(const char *s);
char *i_strdup(const char *s);
int i_strlcpy(char *dst, const char *src, size_t size);
int i_strcat(char *dst, const char *src);
char *i_strlower(const char *s);
int i_strcasecmp(const char *a, const char *b);
int i_truefalse(const char *s);
int i_atoi(const char *s);
long i_atol(const char *s);
char *i_fix_path(const char *path);
char **i_parse_semicolonsep(const char *text);
char *i_semicolonlist_join(char **list);

/* Files and directories; every path goes through i_fix_path first. */
int i_file_exist(const char *path);
int i_directory_exist(const char *path);
i_directory_entry *i_get_directory_list(int *count, const char *path);
int i_free_directory_list(i_directory_entry *list, int count);
int i_mkdir(const char *path);
int i_delete_dir(const char *path);
int i_delete_recurse_emptydirs(const char *path);
int i_delete_file(const char *path);
int i_deltree(const char *path);
int i_delete_file_inodeforce(const char *path, const char *spare_dir);
int i_chown(const char *path, uid_t owner, gid_t group);
int i_chmod(const char *path, mode_t mode);
char *i_read_file(const char *path, size_t *len, char *err, size_t errlen);
int i_write_file(const char *path, const void *data, size_t len, char *err, size_t errlen);
int i_copy_file(const char *src, const char *dst);
int i_search_and_replace(const char *path, const char *search, const char *replace, char *err,
                         size_t errlen);

/* XML tree helpers. */
char *i_mxml_grab_first_value(MXML_NODE *node, const char *path);
int i_mxml_replace_data(MXML_NODE *node, const char *name, const char *text);

/* Debug log. */
char *i_debugoutput_path(void);
int i_debuglog(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
