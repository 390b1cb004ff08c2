// Lists kept as one text separated by ';' (product install dependencies).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer_common.h"
#include "installer/common/common_internal.h"

// Splits at each ';' and drops empty pieces, so ";a;;b;" gives "a" and "b". Answers NULL for NULL
// text, for text with no non-empty piece, or when memory runs out. Otherwise the array comes from
// calloc and ends in a NULL pointer, and each string comes from malloc_copy.
extern "C" char **i_parse_semicolonsep(const char *text) {
  if (!text) return nullptr;
  std::vector<std::string_view> items;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    if (!item.empty()) items.push_back(item);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (items.empty()) return nullptr;
  auto **list = static_cast<char **>(std::calloc(items.size() + 1, sizeof(char *)));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    list[i] = korvane::malloc_copy(items[i]);
    // A failed copy frees the copies made so far and the array, so no partial list is returned.
    if (!list[i]) {
      for (size_t j = 0; j < i; ++j) std::free(list[j]);
      std::free(list);
      return nullptr;
    }
  }
  return list;
}

extern "C" char *i_semicolonlist_join(char **list) {
  std::string joined;
  for (char **item = list; item && *item; ++item) {
    if (item != list) joined.push_back(';');
    joined += *item;
  }
  // Callers have always received a cleared block in steps of 1024 bytes.
  const size_t block = (joined.size() / 1024 + 1) * 1024;
  // Joined text of 1500 bytes gives (1 + 1) * 1024 = 2048. Exactly 1024 bytes also gives 2048,
  // which leaves room for the ending zero. An empty or NULL list gives a zeroed 1024-byte block.
  char *text = static_cast<char *>(std::calloc(block, 1));
  if (text) std::memcpy(text, joined.data(), joined.size());
  return text;
}
