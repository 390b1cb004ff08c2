#include "platform/c_text.h"

#include <cstdlib>
#include <cstring>

namespace korvane {

char *malloc_copy(std::string_view text) {
  auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());  // an empty view may have no data
  copy[text.size()] = '\0';
  return copy;
}

}  // namespace korvane
