// Names from outside (products, archive names) made into folder names.
#include <cstdio>

#include "installer/operations/operations_internal.h"

namespace korvane::ops {
namespace {

// '%' is escaped too, which keeps the mapping one-to-one. Path separators and control characters,
// DEL (0x7f) included, are escaped as well.
bool needs_escape(unsigned char c) { return c == '%' || c == '/' || c == '\\' || c < 0x20 || c == 0x7f; }

}  // namespace

std::string escape_for_folder(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (!needs_escape(c)) {
      out.push_back(char(c));
      continue;
    }
    char hex[4];
    // Writes the byte in upper-case hex, so '/' becomes "%2F". hex has room for the three
    // characters and the terminator.
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += hex;
  }
  return out;
}

std::string version_folder(const i_productversion &pv) {
  return escape_for_folder(pv.product ? pv.product : "") + "-" + std::to_string(pv.major) + "." +
         std::to_string(pv.minor) + "." + std::to_string(pv.release);
}

}  // namespace korvane::ops
