// The three-way merge of an upgrade: the shipped file of the previous version
// (orig), the user's file (old) and the new version's file (new).
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/config/config_internal.h"
#include "installer/config/config_io.h"

using namespace korvane::config;

namespace {

// What the user deleted: a key (of any value when `value` is empty), or a
// whole section when `key` is empty.
struct K_deleted_field {
  std::optional<std::string> key;
  std::optional<std::string> section;
  std::optional<std::string> value;
};
using DeletedFields = std::vector<K_deleted_field>;

std::optional<std::string> opt(const char *s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

bool same(const std::optional<std::string> &a, const char *b) {
  if (!a || !b) return !a && !b;
  return same_text(a->c_str(), b);
}

void K_add_to_deleted_fields(DeletedFields &list, const char *section, const char *key,
                             const char *value) {
  list.push_back({opt(key), opt(section), opt(value)});
}

bool K_in_deleted_fields(const DeletedFields &list, const char *section, const char *key,
                         const char *value) {
  for (const auto &r : list) {
    if (same(r.section, section) && same(r.key, key) && (!r.value || same(r.value, value))) return true;
  }
  return false;
}

using Config = std::unique_ptr<K_config_entry, int (*)(K_config_entry *)>;

Config read_owned(const char *path, char *err, std::size_t errlen) {
  return Config(K_config_read(path, err, errlen), K_config_free);
}

// Step 2: what the user removed from the shipped file.
DeletedFields deleted_by_user(K_config_entry *orig, K_config_entry *old) {
  DeletedFields deleted;
  const char *section = nullptr;
  bool skipping = false;
  for (K_config_entry *e = orig; e; e = e->next) {
    if (e->type == K_CONFIG_SECTION) {
      section = e->name;
      skipping = !K_section_exist_in_config(old, e->name);
      if (skipping) K_add_to_deleted_fields(deleted, e->name, nullptr, nullptr);
    } else if (e->type == K_CONFIG_KEYVAL && !skipping) {
      int count = 0;
      std::unique_ptr<K_config_entry *, void (*)(void *)> kept(
          K_keys_exist_in_config(old, section, e->name, &count), std::free);
      bool unchanged = false;
      for (int i = 0; i < count && !unchanged; ++i) unchanged = same_text(kept.get()[i]->value, e->value);
      if (count == 0) K_add_to_deleted_fields(deleted, section, e->name, nullptr);
      else if (!unchanged) K_add_to_deleted_fields(deleted, section, e->name, e->value);
    }
  }
  return deleted;
}

// A key of no section goes at the end of the part before the first header;
// K_config_add_keyval adds nothing there when that part is empty (the file
// starts with a header), so the key then becomes the first entry.
bool add_key(K_config_entry *&merged, const char *section, const K_config_entry *key, bool multi) {
  if (section || (merged && merged->type != K_CONFIG_SECTION))
    return K_config_add_keyval(merged, section, key->name, key->value, key->comment, multi) == 1;
  K_config_entry *first = new_entry(K_CONFIG_KEYVAL, key->name, key->value, key->comment);
  if (!first) return false;
  first->next = merged;
  merged = first;
  return true;
}

// K_config_add_section, which needs an entry to append to.
bool add_section(K_config_entry *&merged, const K_config_entry *header) {
  if (merged) return K_config_add_section(merged, header->name, header->comment) == 1;
  merged = new_entry(K_CONFIG_SECTION, header->name, nullptr, header->comment);
  return merged != nullptr;
}

// Step 3: the user's sections and keys carried into the new file, every one
// of them. A key without a name is no key: the writer would drop it.
bool carry_over(K_config_entry *old, K_config_entry *&merged) {
  const char *section = nullptr;
  for (K_config_entry *e = old; e; e = e->next) {
    if (e->type == K_CONFIG_SECTION) {
      section = e->name;
      if (!add_section(merged, e)) return false;
    } else if (e->type == K_CONFIG_KEYVAL && e->name && *e->name && e->value) {
      int count = 0;
      std::free(K_keys_exist_in_config(old, section, e->name, &count));
      if (!add_key(merged, section, e, count >= 2)) return false;
    }
  }
  return true;
}

// Step 4: deleted sections leave with their entries. Entries before the
// first header always stay.
void drop_sections(K_config_entry *&merged, const DeletedFields &deleted) {
  bool dropping = false;
  for (K_config_entry **link = &merged; *link;) {
    K_config_entry *e = *link;
    if (e->type == K_CONFIG_SECTION) dropping = K_in_deleted_fields(deleted, e->name, nullptr, nullptr);
    if (dropping) {
      *link = e->next;
      free_entry(e);
    } else {
      link = &e->next;
    }
  }
}

// Step 5: deleted keys leave.
void drop_keys(K_config_entry *&merged, const DeletedFields &deleted) {
  const char *section = nullptr;
  for (K_config_entry **link = &merged; *link;) {
    K_config_entry *e = *link;
    if (e->type == K_CONFIG_SECTION) section = e->name;
    if (e->type == K_CONFIG_KEYVAL && K_in_deleted_fields(deleted, section, e->name, e->value)) {
      *link = e->next;
      free_entry(e);
    } else {
      link = &e->next;
    }
  }
}

}  // namespace

namespace korvane::config {

bool merge_into(K_config_entry *orig, K_config_entry *old, K_config_entry *&merged,
                std::string &why) {
  const DeletedFields deleted = deleted_by_user(orig, old);
  if (!carry_over(old, merged)) {
    why = "out of memory";
    return false;
  }
  drop_sections(merged, deleted);
  drop_keys(merged, deleted);
  return true;
}

}  // namespace korvane::config

extern "C" K_config_entry *K_merge_configs(const char *orig, const char *old, const char *new_path,
                                           char *err, size_t errlen) {
  Config old_config = read_owned(old, err, errlen);
  if (!old_config) return nullptr;
  Config orig_config = read_owned(orig, err, errlen);
  if (!orig_config) return nullptr;
  Config merged = read_owned(new_path, err, errlen);
  if (!merged) return nullptr;
  K_config_entry *head = merged.release();
  std::string why;
  if (!merge_into(orig_config.get(), old_config.get(), head, why)) {
    K_config_free(head);
    set_error(err, errlen, why);
    return nullptr;
  }
  return head;
}
