#include "installer/db/xml_text.h"

#include <array>
#include <utility>

namespace korvane::db {
namespace {

constexpr std::array<std::pair<char, std::string_view>, 5> kEntities = {{
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
}};

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    bool replaced = false;
    for (const auto &[plain, entity] : kEntities) {
      if (c == plain) {
        out += entity;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += c;
  }
  return out;
}

std::string xml_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    bool decoded = false;
    if (text.front() == '&') {
      for (const auto &[plain, entity] : kEntities) {
        if (text.starts_with(entity)) {
          out += plain;
          text.remove_prefix(entity.size());
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace korvane::db
