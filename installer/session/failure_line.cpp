#include "installer/session/failure_line.h"

#include <cstdio>
#include <string_view>

#include "platform/printable_text.h"

namespace korvane::session {

std::string one_line(const std::string &text) {
  std::string out;
  bool in_break = false;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\r' || text[at] == '\n') {
      in_break = true;
      ++at;
      continue;
    }
    if (in_break && !out.empty())
      out += std::string_view(":,;").find(out.back()) == std::string_view::npos ? ": " : " ";
    in_break = false;
    // The same control characters as on the rest of the terminal, as a blank.
    if (const std::size_t control = control_length(text, at)) {
      out += ' ';
      at += control;
    } else {
      const std::size_t character = character_length(text, at);
      out.append(text, at, character);
      at += character;
    }
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void print_failure_line(const std::string &reason) {
  std::fflush(stdout);  // the boxes before it come first on a shared terminal
  std::fprintf(stderr, "korvaneinstaller: %s\n", one_line(reason).c_str());
  std::fflush(stderr);
}

}  // namespace korvane::session
