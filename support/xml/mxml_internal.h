// Helpers shared by the pieces of the XML tree: message reporting, ASCII
// case-insensitive comparison and the attribute and name setters the parser
// calls without building NUL-terminated copies first.
#ifndef KORVANE_SUPPORT_XML_MXML_INTERNAL_H
#define KORVANE_SUPPORT_XML_MXML_INTERNAL_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "mxml.h"

namespace korvane::mxml {

// Every message of the XML tree starts with this source path.
inline constexpr const char *kSource = "../common/c/mxml";

// Bounded formatted print into the caller's message buffer; nothing when the
// buffer is missing or has no room at all.
void report(char *err, uint32_t errlen, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Names are compared ignoring letter case, ASCII only, whatever the locale.
bool iequal(std::string_view a, std::string_view b);

// malloc'd NUL-terminated copy of text (which may hold no NUL), or nullptr.
char *copy_text(std::string_view text);

// A node of the type, not yet in its parent's child list: DATA copies the
// payload text, the other kinds take the payload tag record or a new one.
MXML_NODE *new_node(MXML_NODE *parent, int type, void *payload, char *err, uint32_t errlen);

// Shared bodies of MXML_tag_add_tagname and MXML_tag_add_element.
int set_tag_name(MXML_TAG *tag, std::string_view name, char *err, uint32_t errlen);
int add_attribute(MXML_TAG *tag, std::string_view key, std::optional<std::string_view> value,
                  char *err, uint32_t errlen);

}  // namespace korvane::mxml

#endif
