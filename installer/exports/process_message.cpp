// Decoding of the escapes in message texts that package modules hand over.
#include <string>

#include "installer_exports.h"
#include "platform/c_text.h"

extern "C" char *i_installer_processmessage(const char *text) {
  if (!text) return nullptr;  // the contract forbids it; refusing beats a crash
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (*p != '\\') {
      out += *p;
      continue;
    }
    switch (p[1]) {
      case 'n': out += '\n'; ++p; break;
      case '\\': out += '\\'; ++p; break;
      case 'r': ++p; break;
      default: out += '\\'; break;  // kept; the next character is read normally
    }
  }
  return korvane::malloc_copy(out);
}
