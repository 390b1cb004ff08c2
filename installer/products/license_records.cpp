// The small parsers that fill product rows, and freeing row arrays.
#include <cstdlib>
#include <cstring>
#include <string>

#include "installer_common.h"
#include "installer_licenses.h"
#include "installer/products/row_names.h"

// Splits the text at its first two dots and applies atoi to each part. For example, "2.10.3" gives
// 2, 10 and 3 and returns 1, while "2.10" gives 2, 10 and 0 and returns 0. Parts that are never
// reached stay 0, and any output pointer may be null.
extern "C" int i_parse_version(const char *text, int *major, int *minor, int *release) {
  if (major) *major = 0;
  if (minor) *minor = 0;
  if (release) *release = 0;
  if (!text) return 0;
  std::string copy(text);
  auto first = copy.find('.');
  int ma = std::atoi(copy.substr(0, first).c_str());
  if (major) *major = ma;
  if (first == std::string::npos) return 0;
  auto second = copy.find('.', first + 1);
  if (minor) *minor = std::atoi(copy.substr(first + 1, second - first - 1).c_str());
  if (second == std::string::npos) return 0;
  if (release) *release = std::atoi(copy.c_str() + second + 1);
  return 1;
}

// Each semicolon-separated item becomes one pair, split at its first '='. For example, "linux=tgz"
// gives name "linux" and ext "tgz". An item without '=' keeps the null ext that calloc left.
extern "C" i_osext *i_parse_osexts(const char *text, int *count) {
  if (count) *count = 0;
  char **items = i_parse_semicolonsep(text);
  if (!items) return nullptr;
  int n = 0;
  while (items[n]) ++n;
  auto *pairs = n ? static_cast<i_osext *>(std::calloc(std::size_t(n), sizeof(i_osext))) : nullptr;
  for (int k = 0; pairs && k < n; ++k) {
    char *eq = std::strchr(items[k], '=');
    if (eq) {
      pairs[k].name = strndup(items[k], std::size_t(eq - items[k]));
      pairs[k].ext = i_strdup(eq + 1);
    } else {
      pairs[k].name = i_strdup(items[k]);
    }
  }
  i_free_nulltermlist(items);
  // An empty list or a failed calloc returns nullptr and leaves *count at 0.
  if (pairs && count) *count = n;
  return pairs;
}

extern "C" int i_free_osexts(i_osext *pairs, int count) {
  if (!pairs) return 0;
  for (int k = 0; k < count; ++k) {
    std::free(pairs[k].name);
    std::free(pairs[k].ext);
  }
  std::free(pairs);
  return 1;
}

extern "C" int i_free_nulltermlist(char **list) {
  if (!list) return 0;
  for (char **item = list; *item; ++item) std::free(*item);
  std::free(list);
  return 1;
}

namespace korvane {

// Frees only what the row owns. The row's own memory stays with its array, which
// refuse_rows_with_unfit_names relies on when it compacts the rows.
void free_row_contents(i_license_list &r) {
  std::free(r.product);
  std::free(r.display_name);
  std::free(r.opsys);
  std::free(r.installed_ext);
  std::free(r.install_path);
  std::free(r.compname);
  std::free(r.radiv_name);
  i_free_nulltermlist(r.install_dep);
  i_free_osexts(r.osexts, r.osext_count);
}

}  // namespace korvane

// count must be the number of rows the array was filled with; each row's contents are freed before
// the array itself.
extern "C" int i_retrieve_licenses_free(i_license_list *rows, int count) {
  if (!rows) return 0;
  for (int k = 0; k < count; ++k) korvane::free_row_contents(rows[k]);
  std::free(rows);
  return 1;
}
