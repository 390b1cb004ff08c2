// Replacing every occurrence of a text in a file.
#include <cstring>
#include <string>
#include <string_view>

#include "installer_common.h"
#include "installer/common/common_internal.h"

namespace korvane {

std::string replace_every(std::string_view text, std::string_view needle,
                          std::string_view replacement) {
  // One pass: the scan continues after each occurrence.
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  for (size_t hit; (hit = text.find(needle, pos)) != std::string_view::npos; pos = hit + needle.size()) {
    result.append(text, pos, hit - pos);
    result.append(replacement);
  }
  result.append(text, pos);
  return result;
}

}  // namespace korvane

extern "C" int i_search_and_replace(const char *path, const char *search, const char *replace, char *err,
                                    size_t errlen) {
  // An empty search text would match at every position without advancing.
  if (!search || !*search) {
    korvane::set_error(err, errlen, "empty search text");
    return 0;
  }
  size_t len = 0;
  korvane::MallocText contents(i_read_file(path, &len, err, errlen));
  if (!contents) return 0;
  const std::string result = korvane::replace_every(
      std::string_view(contents.get(), len), search, replace ? std::string_view(replace) : std::string_view());
  return i_write_file(path, result.data(), result.size(), err, errlen);
}
