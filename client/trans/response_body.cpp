// Response bodies: key/value text split in place with its quoting, or raw text.
#include "client/trans/response_body.h"

#include <cstring>

namespace korvane::client {
namespace {

// Marks a line end for the response splitter: CR or LF.
bool line_end(char c) { return c == '\r' || c == '\n'; }

// True for an empty range as well.
bool only_blanks(const char *from, const char *to) {
  for (const char *p = from; p < to; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

enum class Quote { None, Inside, After };

// Splits a key/value body in place by writing NULs that end keys and values, and adds each
// complete pair to t. quoted means the value opened with a quote, doubled means a "" appeared
// inside it, and state tracks where the scan is relative to the quotes.
struct Splitter {
  _K_TRANS *t;
  char *key = nullptr;
  char *value = nullptr;
  bool quoted = false;
  bool doubled = false;
  Quote state = Quote::None;

  // Example: the value "a""b" (6 bytes) loses its opening quote, then v[4], the closing quote,
  // becomes NUL, giving a""b; UnescapeQuotes then makes it a"b. The fields are reset afterwards
  // for the next line.
  void finish() {
    if (key && value) {
      char *v = value;
      if (quoted) {
        size_t n = std::strlen(v);
        ++v;  // the opening quote
        // The closing quote, when the value was closed.
        if (state != Quote::Inside && n >= 2 && v[n - 2] == '"') v[n - 2] = '\0';
      }
      if (doubled) UnescapeQuotes(v);
      K_add_resp_keyval(t, key, v);
      key = value = nullptr;
      quoted = doubled = false;
      state = Quote::None;
    }
  }

  void split(char *body) {
    key = body;
    for (char *p = body; *p; ++p) {
      char c = *p;
      if (state == Quote::Inside) {
        if (c != '"') continue;
        if (p[1] == '"') {
          doubled = true;
          ++p;
        } else if (line_end(p[1]) || p[1] == '\0') {
          state = Quote::After;
        } else {
          state = Quote::After;
          *++p = '\0';
          // Everything up to the line end is dropped.
          while (p[1] && !line_end(p[1])) ++p;
        }
        continue;
      }
      if (line_end(c)) {
        *p = '\0';
        if (key && value) finish();
        continue;
      }
      if (state == Quote::After) continue;
      // A quote opens a quoted value only as the first non-blank after '='. The value then starts
      // at the quote, so the leading blanks are dropped.
      if (c == '"' && value && only_blanks(value, p)) {
        value = p;
        quoted = true;
        state = Quote::Inside;
      } else if (c == '=' && !value) {
        if (!key) key = p;
        *p = '\0';
        value = p + 1;
      } else if (!key) {
        key = p;
      }
    }
    finish();
  }
};

}  // namespace

// "code=AUTH" has '=' at 4 and gives true. "a,b\r\nc=d" meets a line break first and gives false.
// An '=' beyond index 25 also gives false.
bool is_key_value_body(const char *body) {
  if (body[0] == '=') return true;
  for (int i = 0; i <= 25 && body[i]; ++i) {
    if (line_end(body[i])) return false;
    if (body[i] == '=') return i >= 1;
  }
  return false;
}

// A body that is not key/value text is copied whole into raw and flagged is_csv, which
// K_ReturnCode treats as success.
void store_response(_K_TRANS *t, char *body) {
  if (!is_key_value_body(body)) {
    t->raw = K_strdup(body);
    t->is_csv = 1;
    return;
  }
  t->is_csv = 0;
  Splitter{t}.split(body);
}

}  // namespace korvane::client

extern "C" {

// Collapses each "" into one " in place; the output is never longer than the input.
void UnescapeQuotes(char *text) {
  if (!text) return;
  char *out = text;
  for (char *p = text; *p; ++p) {
    *out++ = *p;
    if (p[0] == '"' && p[1] == '"') ++p;
  }
  *out = '\0';
}

// Reads leading digits only, so "12x" gives 12; empty text or a NULL pointer gives 0.
uint64_t K_atouint64(const char *text) {
  uint64_t v = 0;
  if (!text) return 0;
  for (const char *p = text; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint64_t>(*p - '0');
  return v;
}

}  // extern "C"
