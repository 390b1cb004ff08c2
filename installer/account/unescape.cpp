// The account server escapes line ends, commas and backslashes in text cells.
#include "installer/account/account_queries.h"
#include "installer_account.h"
#include "platform/c_text.h"

namespace korvane::account {

// Each backslash pair consumes two characters. Input a\cb\n gives "a,b" followed by a newline. An
// unknown pair such as \x is kept as both characters, and a lone trailing backslash is kept as
// well.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    switch (text[i + 1]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'c': out += ','; break;
      case '\\': out += '\\'; break;
      default: out += c; out += text[i + 1]; break;
    }
    ++i;
  }
  return out;
}

}  // namespace korvane::account

// NULL in gives NULL out; otherwise the caller owns and frees the malloc copy.
extern "C" char *i_unescape(const char *text) {
  if (!text) return nullptr;
  return korvane::malloc_copy(korvane::account::unescape(text));
}
