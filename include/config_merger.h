/* Configuration files: one K_config_entry per line, reading, writing with
 * CR LF, queries and edits, and the three-way merge of an upgrade. Exported
 * for package modules. */
#ifndef KORVANE_CONFIG_MERGER_H
#define KORVANE_CONFIG_MERGER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entry types; the writer skips any other value. */
enum {
  K_CONFIG_BLANK = 1,
  K_CONFIG_COMMENT = 2,
  K_CONFIG_SECTION = 3,
  K_CONFIG_KEYVAL = 5
};

typedef struct K_config_entry {
  int type;
  char *comment; /* comment text; section: the text outside the brackets */
  char *name;    /* section name or key */
  char *value;   /* key=value: the value, possibly empty */
  struct K_config_entry *next;
} K_config_entry;

K_config_entry *K_config_read(const char *path, char *err, size_t errlen);
char *K_config_write_str(size_t *len, K_config_entry *config);
int K_config_write(const char *path, K_config_entry *config, char *err, size_t errlen);
int K_config_free(K_config_entry *config);

K_config_entry *K_section_exist_in_config(K_config_entry *config, const char *name);
K_config_entry *K_key_exist_in_config(K_config_entry *config, const char *section, const char *key);
K_config_entry **K_keys_exist_in_config(K_config_entry *config, const char *section,
                                        const char *key, int *count);
char *K_config_get_value(K_config_entry *config, const char *section, const char *key);

int K_config_add_section(K_config_entry *config, const char *name, const char *comment);
int K_config_add_keyval(K_config_entry *config, const char *section, const char *key,
                        const char *value, const char *comment, int multi);
int K_config_add_keyval_here(K_config_entry *entry, const char *key, const char *value,
                             const char *comment);
int K_config_remove_section(K_config_entry **config, const char *name);
int K_config_remove_keyval(K_config_entry **config, const char *section, const char *key);

K_config_entry *K_merge_configs(const char *orig, const char *old, const char *new_path, char *err,
                                size_t errlen);

#ifdef __cplusplus
}
#endif

#endif
