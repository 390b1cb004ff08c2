#include "installer/session/failure_line.h"

#include <cstdio>

namespace korvane::session {

std::string one_line(const std::string &text) {
  std::string out;
  bool in_break = false;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      in_break = true;
      continue;
    }
    if (in_break && !out.empty()) out += out.back() == ':' ? " " : ": ";
    in_break = false;
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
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
