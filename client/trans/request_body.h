// Writing a request body (key=value lines with the library's quoting, or
// PING) into any byte sink: a body block of its own, or straight into the
// connection's output buffer after the frame head.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "korvane_client.h"

namespace korvane::client {

inline bool is_ping(const _K_TRANS *t) {
  for (int32_t i = 0; i < t->param_count; ++i)
    if (!strcasecmp(t->params[i].key, "action") && !strcasecmp(t->params[i].value, "ping")) return true;
  return false;
}

// Sink: bool add(const char *bytes, size_t n). False from the sink ends the body.
template <class Sink>
bool add_text(Sink &out, const char *text) {
  return out.add(text, std::strlen(text));
}

template <class Sink>
bool add_value(Sink &out, const char *value) {
  if (const char *quote = std::strchr(value, '"')) {
    // Runs up to and including each quote, then the quote again.
    if (!out.add("\"", 1)) return false;
    const char *run = value;
    for (; quote; quote = std::strchr(run, '"')) {
      if (!out.add(run, static_cast<size_t>(quote - run) + 1) || !out.add("\"", 1)) return false;
      run = quote + 1;
    }
    return add_text(out, run) && out.add("\"", 1);
  }
  if (std::strpbrk(value, "\r\n,")) return out.add("\"", 1) && add_text(out, value) && out.add("\"", 1);
  return add_text(out, value);
}

template <class Sink>
bool write_body(Sink &out, const _K_TRANS *t) {
  if (is_ping(t)) return out.add("PING\r\n", 6);
  for (int32_t i = 0; i < t->param_count; ++i) {
    if (!add_text(out, t->params[i].key) || !out.add("=", 1) || !add_value(out, t->params[i].value) ||
        !out.add("\r\n", 2))
      return false;
  }
  return true;
}

}  // namespace korvane::client
