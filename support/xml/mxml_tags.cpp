// Tag records: the name and the attributes.
#include <cstdlib>
#include <cstring>

#include "support/xml/mxml_internal.h"

namespace korvane::mxml {

namespace {

// The count is a signed 8-bit field.
constexpr int kMaxAttributes = 127;

// Linear scan returning the index of the first key that matches case-insensitively, or -1; null
// keys are passed over.
int find_attribute(const MXML_TAG *tag, std::string_view key) {
  for (int i = 0; i < tag->num_elements; ++i) {
    const char *k = tag->elements[i].key;
    if (k != nullptr && iequal(k, key)) return i;
  }
  return -1;
}

}  // namespace

// The new copy is made before the old name is freed, so when allocation fails the tag keeps its
// old name.
int set_tag_name(MXML_TAG *tag, std::string_view name, char *err, uint32_t errlen) {
  if (tag == nullptr) {
    report(err, errlen, "%s(): tag not allocated", kSource);
    return 0;
  }
  char *copy = copy_text(name);
  if (copy == nullptr) {
    report(err, errlen, "%s(): could not allocate %ld bytes of memory", kSource,
           static_cast<long>(name.size() + 1));
    return 0;
  }
  std::free(tag->name);
  tag->name = copy;
  return 1;
}

// Keys are unique without regard to case, so "ID" is refused once "id" exists. A nullopt value
// stores a null value pointer, which is distinct from an empty string.
int add_attribute(MXML_TAG *tag, std::string_view key, std::optional<std::string_view> value,
                  char *err, uint32_t errlen) {
  if (tag == nullptr) {
    report(err, errlen, "%s(): tag not allocated", kSource);
    return 0;
  }
  if (find_attribute(tag, key) >= 0) {
    report(err, errlen, "%s(): element with key '%.*s' already exists", kSource,
           static_cast<int>(key.size()), key.data());
    return 0;
  }
  // Room for one more record: a tag holding 3 attributes asks for 4 * sizeof(MXML_KEYVAL).
  const size_t bytes = (static_cast<size_t>(tag->num_elements) + 1) * sizeof(MXML_KEYVAL);
  auto no_room = [&] {
    report(err, errlen, "%s(): unable to allocate %d bytes", kSource, static_cast<int>(bytes));
    return 0;
  };
  // Once the count reaches 127 it cannot grow, and this is reported with the same allocation
  // message.
  if (tag->num_elements >= kMaxAttributes) return no_room();
  char *key_copy = copy_text(key);
  char *value_copy = value ? copy_text(*value) : nullptr;
  // Both copies are made before the array grows, so any failure leaves the tag unchanged;
  // whichever copy did succeed is freed.
  if (key_copy == nullptr || (value && value_copy == nullptr)) {
    std::free(key_copy);
    std::free(value_copy);
    return no_room();
  }
  // When realloc fails the old array stays valid and is kept.
  auto *grown = static_cast<MXML_KEYVAL *>(std::realloc(tag->elements, bytes));
  if (grown == nullptr) {
    std::free(key_copy);
    std::free(value_copy);
    return no_room();
  }
  tag->elements = grown;
  // The count rises only after the array and both copies exist.
  tag->elements[tag->num_elements++] = MXML_KEYVAL{key_copy, value_copy};
  return 1;
}

}  // namespace korvane::mxml

using namespace korvane::mxml;

extern "C" {

int MXML_tag_add_tagname(MXML_TAG *tag, const char *name, char *err, uint32_t errlen) {
  // A null name clears the tag's name and succeeds. A null tag falls through to set_tag_name,
  // which reports it.
  if (tag != nullptr && name == nullptr) {
    std::free(tag->name);
    tag->name = nullptr;
    return 1;
  }
  return set_tag_name(tag, name != nullptr ? name : "", err, errlen);
}

int MXML_tag_element_exist(MXML_TAG *tag, const char *key, char *err, uint32_t errlen) {
  if (tag == nullptr) {
    report(err, errlen, "%s(): tag not allocated", kSource);
    return -2;
  }
  // Returns the index (0 or more), -1 when absent or when the key is null, and -2 when there is no
  // tag.
  return key != nullptr ? find_attribute(tag, key) : -1;
}

int MXML_tag_add_element(MXML_TAG *tag, const char *key, const char *value, char *err,
                         uint32_t errlen) {
  // A null key on a real tag fails without a message; a null tag still reaches add_attribute so
  // that it is reported.
  if (tag != nullptr && key == nullptr) return 0;  // nothing to add
  std::optional<std::string_view> v;
  if (value != nullptr) v = value;
  return add_attribute(tag, key != nullptr ? key : "", v, err, errlen);
}

char *MXML_tag_get_element(MXML_TAG *tag, const char *key, char *err, uint32_t errlen) {
  if (tag == nullptr) {
    report(err, errlen, "%s(): tag not allocated", kSource);
    return nullptr;
  }
  const int index = key != nullptr ? find_attribute(tag, key) : -1;
  if (index < 0) {
    report(err, errlen, "%s(): element with key '%s' not found", kSource, key != nullptr ? key : "");
    return nullptr;
  }
  // Returns the stored pointer, which is null for an attribute added without a value; the tag
  // still owns it.
  return tag->elements[index].value;
}

}  // extern "C"
