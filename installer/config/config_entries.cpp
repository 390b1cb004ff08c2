/*
 * Keeps the heap side of configuration entries: an entry and each of its texts are separate malloc
 * blocks. new_entry makes them, free_entry releases one entry, and K_config_free releases a whole
 * chain. Texts compare without letter case, with NULL equal only to NULL.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "installer/config/config_internal.h"

namespace korvane::config {

char *dup_text(const char *text) { return text ? ::strdup(text) : nullptr; }

char *dup_text(std::string_view text) { return ::strndup(text.data(), text.size()); }

bool same_text(const char *a, const char *b) {
  if (!a || !b) return a == b;
  return ::strcasecmp(a, b) == 0;
}

K_config_entry *new_entry(int type, const char *name, const char *value, const char *comment) {
  // calloc leaves next as NULL, so a new entry is linked to nothing.
  auto *e = static_cast<K_config_entry *>(std::calloc(1, sizeof(K_config_entry)));
  if (!e) return nullptr;
  e->type = type;
  e->name = dup_text(name);
  e->value = dup_text(value);
  e->comment = dup_text(comment);
  return e;
}

void free_entry(K_config_entry *entry) {
  if (!entry) return;
  std::free(entry->comment);
  std::free(entry->name);
  std::free(entry->value);
  std::free(entry);
}

bool section_matches(const char *current, const char *section) {
  return section ? (current && same_text(current, section)) : !current;
}

}  // namespace korvane::config

// Always answers 1, even for an empty chain.
extern "C" int K_config_free(K_config_entry *config) {
  while (config) {
    K_config_entry *next = config->next;
    korvane::config::free_entry(config);
    config = next;
  }
  return 1;
}
