/*
 * Checks, cleans and escapes text for installer.xml values. refused_length is the one test for
 * characters XML 1.0 refuses: xml10_text walks the text one character at a time and stops at the
 * first refused one, while xml10_shown hands the same test, with control_length after it, to
 * replace_characters so each such character becomes '?'. xml_escape and xml_unescape share the
 * kEntities table, so they map exactly the five predefined entities. Numeric character references
 * pass through unescape unchanged.
 */
#include "installer/db/xml_text.h"

#include <array>
#include <utility>

#include "platform/printable_text.h"

namespace korvane::db {
namespace {

// Each entity starts with '&' and ends with ';', so none is a prefix of another, and the table
// order does not change what xml_unescape decodes.
constexpr std::array<std::pair<char, std::string_view>, 5> kEntities = {{
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
}};

// The length of the character at `at` that XML 1.0 does not allow, or 0.
std::size_t refused_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // Among the C0 controls only TAB, LF and CR pass. Any other byte below 0x20, such as 0x1B, is
  // refused as a single byte.
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  if (c < 0x80) return 0;
  const std::size_t sequence = utf8_sequence_length(text, at);
  // A byte of 0x80 or above that does not start well-formed UTF-8 is refused on its own, one byte
  // long.
  if (sequence == 0) return 1;
  const char32_t point = code_point_at(text, at, sequence);
  // Of the decoded code points, only U+FFFE and U+FFFF are refused, and each is refused over its
  // whole three-byte sequence.
  return point == 0xfffe || point == 0xffff ? sequence : 0;
}

}  // namespace

bool xml10_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += character_length(text, at))
    if (refused_length(text, at)) return false;
  return true;
}

std::string xml10_shown(std::string_view text) {
  return replace_characters(text, [&](std::size_t at) {
    // A refused character is replaced over its full length. Otherwise control_length decides, so
    // controls that XML 1.0 accepts, such as TAB, are still shown as '?'.
    if (const std::size_t refused = refused_length(text, at)) return refused;
    return control_length(text, at);
  });
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // This works byte by byte. UTF-8 continuation bytes are all 0x80 or above, so multi-byte
  // characters never match an entry and pass through whole. For example, "a<b" becomes "a&lt;b".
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
  // Each entity is decoded only once: "&amp;lt;" becomes "&lt;", not "<". An '&' that starts none
  // of the five, as in "&#38;", is copied as a plain character and scanning goes on after it.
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
