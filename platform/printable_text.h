// Texts from outside (product and display names, archive entry names) on a
// terminal or in the log: a control character there could move the cursor,
// recolour or clear the screen, or forge a log line. Header only, so that the
// console module, which links no engine code, uses the same function.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

inline bool is_control_character(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Each control character becomes '?'. With `keep_line_breaks`, CR, LF and
// TAB stay: they are the layout of multi-line texts (status texts, log lines)
// that carry such names.
inline std::string printable(std::string_view text, bool keep_line_breaks = false) {
  std::string out(text);
  for (char &c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (!is_control_character(u)) continue;
    if (keep_line_breaks && (c == '\r' || c == '\n' || c == '\t')) continue;
    c = '?';
  }
  return out;
}

}  // namespace korvane
