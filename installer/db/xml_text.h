// Values in installer.xml: escaped on write, the five predefined entities
// decoded on read (the XML reader and writer pass text through as it is).
#pragma once

#include <string>
#include <string_view>

namespace korvane::db {

std::string xml_escape(std::string_view text);
std::string xml_unescape(std::string_view text);

// Whether every character of `text` is one XML 1.0 allows in a document in
// UTF-8: well-formed UTF-8 without U+FFFE, U+FFFF and the C0 controls but
// TAB, LF and CR. Character references cannot carry the others either.
bool xml10_text(std::string_view text);
// `text` with each character that xml10_text refuses, and each control
// character, shown as '?'.
std::string xml10_shown(std::string_view text);

}  // namespace korvane::db
