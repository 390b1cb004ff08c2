// The key=value store: an ordered list of text pairs behind a head node, and
// its file form of one "key=value" line per pair.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "client_objects.hpp"
#include "platform/c_text.h"
#include "platform/replace_file.h"

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool empty_text(const char *s) { return !s || !*s; }

// A pair node with copies of key and value; NULL when memory runs out.
kvs *make_node(std::string_view key, std::string_view value) {
  auto *node = static_cast<kvs *>(std::calloc(1, sizeof(kvs)));
  if (!node) return nullptr;
  node->key = korvane::malloc_copy(key);
  node->value = korvane::malloc_copy(value);
  if (!node->key || !node->value) {
    kvs_free_one(node);
    errno = ENOMEM;
    return nullptr;
  }
  return node;
}

kvs *last_node(kvs *list) {
  while (list->next) list = list->next;
  return list;
}

struct ListFree {
  void operator()(kvs *list) const { kvs_free(list); }
};
using List = std::unique_ptr<kvs, ListFree>;

// The file form cannot carry these: a line break ends the pair, and the first
// '=' ends the key.
bool fits_file_form(const kvs *node) {
  return std::strpbrk(node->key, "=\r\n") == nullptr && std::strpbrk(node->value, "\r\n") == nullptr;
}

// The pair of one line, if any, appended after tail; false when memory runs out.
bool read_line(kvs *&tail, std::string_view line) {
  const auto start = line.find_first_not_of(kBlanks);
  if (start == std::string_view::npos || line[start] == '#') return true;
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return true;
  const std::string_view key = trim(line.substr(0, eq));
  if (key.empty()) return true;
  kvs *node = make_node(key, trim(line.substr(eq + 1)));
  if (!node) return false;
  tail->next = node;
  tail = node;
  return true;
}

}  // namespace

extern "C" {

kvs *kvs_new(void) { return static_cast<kvs *>(std::calloc(1, sizeof(kvs))); }

int kvs_set(kvs *list, const char *key, const char *value) {
  if (!list || empty_text(key)) {
    errno = EINVAL;
    return -1;
  }
  for (kvs *prev = list; prev->next; prev = prev->next) {
    if (std::strcmp(prev->next->key, key) == 0) {
      kvs *gone = prev->next;
      prev->next = gone->next;
      kvs_free_one(gone);
      break;
    }
  }
  if (!value) return 0;
  kvs *node = make_node(key, value);
  if (!node) return -1;
  last_node(list)->next = node;
  return 0;
}

char *kvs_get(kvs *list, const char *key) {
  if (!list || empty_text(key)) {
    errno = EINVAL;
    return nullptr;
  }
  for (kvs *n = list->next; n; n = n->next)
    if (strcasecmp(n->key, key) == 0) return n->value;
  errno = ENOENT;
  return nullptr;
}

int kvs_get_key_val(kvs *list, int n, char **key, char **value) {
  if (key) *key = nullptr;
  if (value) *value = nullptr;
  if (!list || !key || !value || n < 1) return -1;
  kvs *node = list;
  for (int i = 0; i < n && node; ++i) node = node->next;
  if (!node) return -1;
  korvane::MallocText k(korvane::malloc_copy(node->key));
  korvane::MallocText v(korvane::malloc_copy(node->value));
  if (!k || !v) return -1;
  *key = k.release();
  *value = v.release();
  return 0;
}

kvs *kvs_copy(kvs *list) {
  if (!list) {
    errno = EINVAL;
    return nullptr;
  }
  List copy(kvs_new());
  if (!copy) return nullptr;
  for (kvs *n = list->next; n; n = n->next)
    if (kvs_set(copy.get(), n->key, n->value) != 0) return nullptr;
  return copy.release();
}

char *kvs_clean(const char *text) {
  if (!text) {
    errno = EINVAL;
    return nullptr;
  }
  return korvane::malloc_copy(trim(text));
}

void kvs_dump(kvs *list) {
  if (!list) {
    std::fprintf(stderr, "empty keyval\n");
    return;
  }
  int i = 1;
  for (kvs *n = list->next; n; n = n->next, ++i)
    std::fprintf(stderr, "%02i: '%s' = '%s'\n", i, n->key ? n->key : "", n->value ? n->value : "");
}

int kvs_free_one(kvs *node) {
  if (!node) {
    errno = EINVAL;
    return -1;
  }
  std::free(node->key);
  std::free(node->value);
  std::free(node);
  return 0;
}

int kvs_free(kvs *list) {
  if (!list) {
    errno = EINVAL;
    return -1;
  }
  while (list) {
    kvs *next = list->next;
    kvs_free_one(list);
    list = next;
  }
  return 0;
}

// Written whole to a temporary file beside the old one and renamed over it,
// so a failed write (a full disk) leaves the old file as it was.
int kvs_save_file(kvs *list, const char *path) {
  if (!list || empty_text(path)) {
    errno = EINVAL;
    return -1;
  }
  std::string text;
  for (kvs *n = list->next; n; n = n->next) {
    if (!fits_file_form(n)) {
      errno = EINVAL;
      return -1;
    }
    text.append(n->key).append("=").append(n->value).append("\n");
  }
  std::string err;
  if (!korvane::replace_file_contents(path, text, err)) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

int kvs_save(kvs *list, const char *path) { return kvs_save_file(list, path); }

kvs *kvs_open_file(const char *path) {
  if (empty_text(path)) {
    errno = EINVAL;
    return nullptr;
  }
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return nullptr;
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || st.st_size <= 0) return nullptr;
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return nullptr;
  if (bytes[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  // The text ends at its first NUL, as a C string would.
  std::string_view text(bytes.c_str());

  List list(kvs_new());
  if (!list) return nullptr;
  kvs *tail = list.get();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (!read_line(tail, text.substr(pos, end - pos))) return nullptr;
    if (lf == std::string_view::npos) break;
    pos = text.find_first_not_of("\r\n", lf + 1);
    if (pos == std::string_view::npos) break;
  }
  return list.release();
}

}  // extern "C"
