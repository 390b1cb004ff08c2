// Values in installer.xml: escaped on write, the five predefined entities
// decoded on read (the XML reader and writer pass text through as it is).
#pragma once

#include <string>
#include <string_view>

namespace korvane::db {

std::string xml_escape(std::string_view text);
std::string xml_unescape(std::string_view text);

}  // namespace korvane::db
