// Texts from outside (product and display names, archive entry names) on a
// terminal or in the log: a control character there could move the cursor,
// recolour or clear the screen, or forge a log line. Header only, so that the
// console module, which links no engine code, uses the same function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// The length of the well-formed UTF-8 sequence of two bytes or more that
// starts at `at`, or 0.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The second byte's range keeps out overlong forms, surrogates and code
  // points past U+10FFFF.
  unsigned char low = 0x80, high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  }
  if (length == 0 || text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xbf) return 0;
  return length;
}

// The code point of the well-formed sequence of `length` bytes (from
// utf8_sequence_length) at `at`.
inline char32_t code_point_at(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  char32_t point = byte(0) & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (byte(k) & 0x3f);
  return point;
}

// U+FDD0..U+FDEF and the last two code points of every plane: never meant to
// be exchanged as text.
inline bool is_noncharacter(char32_t point) {
  return (point >= 0xfdd0 && point <= 0xfdef) || (point & 0xfffe) == 0xfffe;
}

// The length of the direction or separator mark that starts at `at`, or 0:
// U+061C, U+200E, U+200F, U+2028, U+2029, U+202A..U+202E and U+2066..U+2069.
// They reorder or break the line around them, so a name holding one can show
// as another name.
inline std::size_t direction_mark_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const std::size_t left = text.size() - at;
  if (left >= 2 && byte(0) == 0xd8 && byte(1) == 0x9c) return 2;
  if (left < 3 || byte(0) != 0xe2) return 0;
  if (byte(1) == 0x80)
    return byte(2) == 0x8e || byte(2) == 0x8f || (byte(2) >= 0xa8 && byte(2) <= 0xae) ? 3 : 0;
  return byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9 ? 3 : 0;
}

// Unicode's format characters (general category Cf): they draw nothing or
// change how their neighbours are drawn (zero-width spaces and joiners, the
// byte order mark, invisible operators, tags), so a name holding one shows
// as the name without it. The direction marks above are among them.
inline bool is_format_character(char32_t point) {
  static constexpr char32_t kRanges[][2] = {
      {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},
      {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},
      {0x200b, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
      {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
      {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
      {0xe0020, 0xe007f},
  };
  for (const auto &range : kRanges)
    if (point >= range[0] && point <= range[1]) return true;
  return false;
}

// The length of the format character that starts at `at`, or 0.
inline std::size_t format_character_length(std::string_view text, std::size_t at) {
  const std::size_t sequence = utf8_sequence_length(text, at);
  return sequence && is_format_character(code_point_at(text, at, sequence)) ? sequence : 0;
}

// How many bytes the control character at `at` takes, or 0 when the text
// there starts with none: C0 and DEL; C1 (U+0080..U+009F), which terminals
// in UTF-8 mode obey, as its two-byte UTF-8 form; a byte 0x80..0x9f that
// is no part of a UTF-8 sequence, which a terminal in an 8-bit mode obeys
// (in Latin-1 these bytes are the C1 controls themselves); the direction
// and separator marks; and the other format characters.
inline std::size_t control_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7f) return 1;
  if (c < 0x80) return 0;
  const std::size_t sequence = utf8_sequence_length(text, at);
  if (sequence == 2 && c == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f) return 2;
  if (const std::size_t mark = direction_mark_length(text, at)) return mark;
  if (const std::size_t format = format_character_length(text, at)) return format;
  return sequence == 0 && c <= 0x9f ? 1 : 0;
}

// The bytes from `at` that make one character: a well-formed UTF-8
// sequence, else one byte.
inline std::size_t character_length(std::string_view text, std::size_t at) {
  const std::size_t sequence = utf8_sequence_length(text, at);
  return sequence ? sequence : 1;
}

// Whether every byte is ASCII or part of a well-formed UTF-8 sequence.
inline bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) continue;
    const std::size_t sequence = utf8_sequence_length(text, at);
    if (sequence == 0) return false;
    at += sequence - 1;
  }
  return true;
}

inline bool holds_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); at += character_length(text, at))
    if (control_length(text, at)) return true;
  return false;
}

// `text` with each character that `refused` measures (the length of a
// refused character at a position, 0 for none) replaced by one '?'.
template <typename Refused>
std::string replace_characters(std::string_view text, Refused refused) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = refused(at)) {
      out += '?';
      at += length;
      continue;
    }
    const std::size_t length = character_length(text, at);
    out.append(text, at, length);
    at += length;
  }
  return out;
}

// Each control character becomes one '?'. With `keep_line_breaks`, CR, LF
// and TAB stay: they are the layout of multi-line texts (status texts, log
// lines) that carry such names. With `only_utf8`, so does each byte that is
// no part of a UTF-8 sequence (for a text that was refused for holding one).
inline std::string printable(std::string_view text, bool keep_line_breaks = false,
                             bool only_utf8 = false) {
  return replace_characters(text, [&](std::size_t at) -> std::size_t {
    const char c = text[at];
    if (const std::size_t control = control_length(text, at))
      return keep_line_breaks && (c == '\r' || c == '\n' || c == '\t') ? 0 : control;
    return only_utf8 && static_cast<unsigned char>(c) >= 0x80 && !utf8_sequence_length(text, at) ? 1 : 0;
  });
}

}  // namespace korvane
