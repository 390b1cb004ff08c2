// The journal of changes a work folder holds: read in one pass whatever its
// bytes, never acting on a record it refused.
#include <cstdlib>
#include <string_view>

#include "installer/package/file_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto view = korvane::pkg::parse_journal(text, "/opt/app");
  if (view.whole > size) std::abort();
  if (!view.trusted() && (!view.entries.empty() || !view.order.empty() || view.inherited))
    std::abort();
  for (const auto &[path, entry] : view.entries)
    if (path.rfind("/opt", 0) != 0) std::abort();
  return 0;
}
