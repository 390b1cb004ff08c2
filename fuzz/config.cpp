// Configuration files: read, write, and read again; a written file must read
// back to the same entries.
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_merger.h"
#include "fuzz_files.h"

namespace {

bool same(const char *a, const char *b) { return (!a && !b) || (a && b && std::strcmp(a, b) == 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string path = fuzz::write_input("c.conf", data, size);
  char err[256];
  K_config_entry *first = K_config_read(path.c_str(), err, sizeof err);
  if (!first) return 0;
  size_t len = 0;
  char *text = K_config_write_str(&len, first);
  if (text) {
    const std::string again = fuzz::write_input("c2.conf", reinterpret_cast<const uint8_t *>(text), len);
    K_config_entry *second = K_config_read(again.c_str(), err, sizeof err);
    // Entries the writer leaves out (a nameless key) are skipped on both sides.
    const K_config_entry *a = first, *b = second;
    for (;; a = a->next, b = b->next) {
      while (a && (a->type == K_CONFIG_KEYVAL || a->type == K_CONFIG_SECTION) && !(a->name && *a->name)) a = a->next;
      if (!a || !b) break;
      if (a->type != b->type || !same(a->name, b->name) || !same(a->value, b->value) ||
          !same(a->comment, b->comment)) {
        std::abort();
      }
    }
    if (a || b) std::abort();
    K_config_free(second);
    std::free(text);
  }
  K_config_free(first);
  return 0;
}
