// Queries and edits of a configuration held as entries.
#include <cstdlib>
#include <vector>

#include "installer/config/config_internal.h"

using namespace korvane::config;

namespace {

// Calls `visit(entry, current section or NULL)` for every key entry of a
// section and key, in order, until it answers false.
template <typename Visit>
void for_each_key(K_config_entry *config, const char *section, const char *key, Visit visit) {
  // current starts as NULL, so keys before the first header match only a NULL section. A header
  // without a name becomes "", which keeps it apart from that part.
  const char *current = nullptr;
  for (K_config_entry *e = config; e; e = e->next) {
    if (e->type == K_CONFIG_SECTION) {
      current = e->name ? e->name : "";
    } else if (e->type == K_CONFIG_KEYVAL && section_matches(current, section) &&
               same_text(e->name, key)) {
      if (!visit(e)) return;
    }
  }
}

// The old text is freed only once the copy has succeeded, so a failed copy leaves the field as it
// was. A NULL text sets the field to NULL.
bool replace_text(char *&field, const char *text) {
  char *copy = dup_text(text);
  if (text && !copy) return false;
  std::free(field);
  field = copy;
  return true;
}

}  // namespace

extern "C" {

K_config_entry *K_section_exist_in_config(K_config_entry *config, const char *name) {
  for (K_config_entry *e = config; e; e = e->next) {
    if (e->type == K_CONFIG_SECTION && same_text(e->name, name)) return e;
  }
  return nullptr;
}

// Answers the first matching key in list order: the visitor stops the walk at the first hit.
K_config_entry *K_key_exist_in_config(K_config_entry *config, const char *section, const char *key) {
  K_config_entry *found = nullptr;
  for_each_key(config, section, key, [&](K_config_entry *e) {
    found = e;
    return false;
  });
  return found;
}

// The array comes from malloc, the caller frees it, and it has no NULL end, so `count` gives its
// length. NULL with a count of 0 means no match or no memory.
K_config_entry **K_keys_exist_in_config(K_config_entry *config, const char *section,
                                        const char *key, int *count) {
  std::vector<K_config_entry *> found;
  for_each_key(config, section, key, [&](K_config_entry *e) {
    found.push_back(e);
    return true;
  });
  if (count) *count = 0;
  if (found.empty()) return nullptr;
  auto **out = static_cast<K_config_entry **>(std::malloc(found.size() * sizeof(K_config_entry *)));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < found.size(); ++i) out[i] = found[i];
  if (count) *count = static_cast<int>(found.size());
  return out;
}

char *K_config_get_value(K_config_entry *config, const char *section, const char *key) {
  K_config_entry *e = K_key_exist_in_config(config, section, key);
  return e ? e->value : nullptr;
}

// Links the new key directly after `entry`, whatever that entry's type or section.
int K_config_add_keyval_here(K_config_entry *entry, const char *key, const char *value,
                             const char *comment) {
  if (!entry) return 0;
  K_config_entry *added = new_entry(K_CONFIG_KEYVAL, key, value, comment);
  if (!added) return 0;
  added->next = entry->next;
  entry->next = added;
  return 1;
}

int K_config_add_section(K_config_entry *config, const char *name, const char *comment) {
  // An empty configuration has no first entry to append to.
  if (!config) return 0;
  // Names compare without letter case, so an existing "[Main]" satisfies "main" and nothing is
  // added. A new header goes at the very end of the list.
  if (K_section_exist_in_config(config, name)) return 1;
  K_config_entry *last = config;
  while (last->next) last = last->next;
  K_config_entry *added = new_entry(K_CONFIG_SECTION, name, nullptr, comment);
  if (!added) return 0;
  last->next = added;
  return 1;
}

int K_config_add_keyval(K_config_entry *config, const char *section, const char *key,
                        const char *value, const char *comment, int multi) {
  if (!key || !*key || !value) return 0;
  if (section && !K_section_exist_in_config(config, section) &&
      !K_config_add_section(config, section, nullptr)) {
    return 0;
  }
  K_config_entry *prev = nullptr;
  K_config_entry *insert_after = nullptr;
  const char *current = nullptr;
  bool header_seen = false;
  for (K_config_entry *e = config; e; prev = e, e = e->next) {
    if (e->type == K_CONFIG_SECTION) {
      // Leaving the target section (or the part before the first header when
      // that is the target): the new key goes at its end.
      if (header_seen ? (section && same_text(current, section)) : !section) {
        insert_after = prev;
        break;
      }
      current = e->name ? e->name : "";
      header_seen = true;
    } else if (e->type == K_CONFIG_KEYVAL && section_matches(current, section) &&
               same_text(e->name, key)) {
      if (!multi) {
        // Without multi, the first matching key takes the new value and comment in place.
        return replace_text(e->value, value) && replace_text(e->comment, comment) ? 1 : 0;
      }
      // With multi, a key already holding this value, compared without letter case, counts as
      // done.
      if (same_text(e->value, value)) return 1;
    }
    // When the target section runs to the end of the list, the key goes after the last entry.
    if (!e->next) insert_after = e;
  }
  if (insert_after) return K_config_add_keyval_here(insert_after, key, value, comment);
  // Reached when no insertion point was found: 1 is answered though nothing was added.
  return 1;
}

int K_config_remove_section(K_config_entry **config, const char *name) {
  if (!config || !*config) return 0;
  K_config_entry **link = config;
  while (*link && !((*link)->type == K_CONFIG_SECTION && same_text((*link)->name, name))) {
    link = &(*link)->next;
  }
  if (!*link) return 0;
  // The header, its entries, and any following header of the same name.
  K_config_entry *e = *link;
  // Stops at the next header whose name differs. Headers of the same name in a row, with their
  // entries, go too: "[a] x [a] y [b]" keeps only from [b] on.
  while (e && !(e->type == K_CONFIG_SECTION && e != *link && !same_text(e->name, name))) {
    K_config_entry *next = e->next;
    // The first header is freed last, because the loop condition still compares against it.
    if (e != *link) free_entry(e);
    e = next;
  }
  free_entry(*link);
  *link = e;
  return 1;
}

int K_config_remove_keyval(K_config_entry **config, const char *section, const char *key) {
  if (!config || !*config) return 0;
  // NULL and the empty text both name the part before the first header here.
  const char *want_section = section ? section : "";
  const char *want_key = key ? key : "";
  const char *current = "";
  // Only the first matching key is removed. A "" section also matches a header without a name,
  // since current becomes "" there too.
  for (K_config_entry **link = config; *link; link = &(*link)->next) {
    K_config_entry *e = *link;
    if (e->type == K_CONFIG_SECTION) {
      current = e->name ? e->name : "";
    } else if (e->type == K_CONFIG_KEYVAL && same_text(current, want_section) &&
               same_text(e->name ? e->name : "", want_key)) {
      *link = e->next;
      free_entry(e);
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
