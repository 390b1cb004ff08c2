// Fields, headers and content of the HTTP message object.
#include "support/http/http_message.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane::http {

// Two empty views are equal without calling strncasecmp. Otherwise equal-length views are compared
// ignoring ASCII letter case.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || ::strncasecmp(a.data(), b.data(), a.size()) == 0);
}

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Compares the whole needle at each position of haystack in turn. strncasecmp stops at haystack's
// NUL, so no comparison reads past its end. A null or empty input gives nullptr.
const char *strcasestr(const char *haystack, const char *needle) {
  if (!haystack || !needle || !*haystack || !*needle) return nullptr;
  const size_t n = std::strlen(needle);
  for (const char *p = haystack; *p; ++p)
    if (::strncasecmp(p, needle, n) == 0) return p;
  return nullptr;
}

std::optional<long long> parse_length(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checks before multiplying that value * 10 + digit stays within LLONG_MAX:
    // 9223372036854775807 passes, while nineteen 9s give nullopt.
    if (value > (LLONG_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

zuvuv_http_t *create(const CRuntime &rt) {
  auto *msg = static_cast<zuvuv_http_t *>(rt.malloc_fn(sizeof(zuvuv_http_t)));
  if (!msg) return nullptr;
  // Zeroing leaves every pointer null and every count, length, code and port at 0, which destroy
  // and the setters rely on. Version 0 means HTTP/1.0.
  std::memset(msg, 0, sizeof *msg);
  msg->method = 1;  // POST
  return msg;
}

namespace {

void free_header(zuvuv_http_header *h, const CRuntime &rt) {
  if (!h) return;
  rt.release(h->name);
  rt.release(h->value);
  rt.release(h);
}

// Replaces *slot by a copy of text; false (slot unchanged) when out of memory.
bool replace_text(char **slot, std::string_view text, const CRuntime &rt) {
  // The copy is made before the old text is released, so text may point into *slot itself.
  char *copy = rt.dup(text);
  if (!copy) return false;
  rt.release(*slot);
  *slot = copy;
  return true;
}

}  // namespace

// rt must be the runtime the message was built with, because each block goes back through its
// free_fn.
void destroy(zuvuv_http_t *msg, const CRuntime &rt) {
  if (!msg) return;
  rt.release(msg->path);
  rt.release(msg->host);
  rt.release(msg->reason);
  for (int i = 0; i < msg->header_count; ++i) free_header(msg->headers[i], rt);
  rt.release(msg->headers);
  rt.release(msg->content);
  rt.release(msg);
}

int set_hosttype(zuvuv_http_t *msg, int method, const char *path, const char *host, int port, const CRuntime &rt) {
  if (!msg || method > 2 || method < 0) return 0;
  msg->method = method;
  // A null or empty path becomes "/", and a null host keeps the one already set. The port is cut
  // to 16 bits, so 65536 is stored as 0 and then left out of Host.
  if (!replace_text(&msg->path, (path && *path) ? path : "/", rt)) return 0;
  if (host && !replace_text(&msg->host, host, rt)) return 0;
  msg->port = static_cast<uint16_t>(port);
  return 1;
}

int set_resp_code(zuvuv_http_t *msg, int code, const char *reason, const CRuntime &rt) {
  if (!msg || code < 0 || !reason || !*reason) return 0;
  if (!replace_text(&msg->reason, reason, rt)) return 0;
  msg->code = code;
  return 1;
}

int get_code(const zuvuv_http_t *msg, char **reason, const CRuntime &rt) {
  // Code 0 means none was set, since create zeroes the field.
  if (!msg || msg->code == 0) return 0;
  if (reason) *reason = rt.dup(msg->reason ? msg->reason : "");
  return msg->code;
}

int set_header(zuvuv_http_t *msg, const char *name, const char *value, int replace, const CRuntime &rt) {
  if (!msg || !name || !*name || !value) return 0;
  // With replace, every header of that name (in any letter case) is freed, and the others are
  // packed down in order before the new one is appended. Without replace, duplicates accumulate
  // and find_header reaches them through n.
  if (replace) {
    int kept = 0;
    for (int i = 0; i < msg->header_count; ++i) {
      if (iequals(msg->headers[i]->name, name))
        free_header(msg->headers[i], rt);
      else
        msg->headers[kept++] = msg->headers[i];
    }
    msg->header_count = kept;
  }
  auto *pair = static_cast<zuvuv_http_header *>(rt.malloc_fn(sizeof(zuvuv_http_header)));
  if (!pair) return 0;
  pair->name = rt.dup(name);
  pair->value = rt.dup(value);
  // The pointer array grows by one per header. When a later step fails, the grown array is still
  // kept, because realloc may already have released the old block.
  void *grown = rt.realloc_fn(msg->headers, sizeof(zuvuv_http_header *) * (msg->header_count + 1));
  if (!pair->name || !pair->value || !grown) {
    if (grown) msg->headers = static_cast<zuvuv_http_header **>(grown);
    free_header(pair, rt);
    return 0;
  }
  msg->headers = static_cast<zuvuv_http_header **>(grown);
  msg->headers[msg->header_count++] = pair;
  return 1;
}

const char *find_header(const zuvuv_http_t *msg, std::string_view name, int n) {
  if (!msg || name.empty() || n < 0) return nullptr;
  for (int i = 0; i < msg->header_count; ++i)
    if (iequals(msg->headers[i]->name, name) && n-- == 0) return msg->headers[i]->value;
  return nullptr;
}

char *get_header_str(const zuvuv_http_t *msg, const char *name, int n, const CRuntime &rt) {
  if (!name) return nullptr;
  const char *value = find_header(msg, name, n);
  return value ? rt.dup(value) : nullptr;
}

int get_header_int(const zuvuv_http_t *msg, const char *name, int n) {
  if (!name) return 0;
  const char *value = find_header(msg, name, n);
  return value ? std::atoi(value) : 0;
}

int set_content(zuvuv_http_t *msg, const void *data, int len, const CRuntime &rt) {
  if (!msg || !data || len < 0) return 0;
  // The copy gets a NUL after len bytes, so textual content can be read as a C string. Binary
  // content may still hold NUL bytes inside it.
  char *copy = rt.dup(std::string_view(static_cast<const char *>(data), static_cast<size_t>(len)));
  if (!copy) return 0;
  rt.release(msg->content);
  msg->content = copy;
  msg->content_length = len;
  char text[16];
  std::snprintf(text, sizeof text, "%i", len);
  // The new content stays stored even if the Content-Length header cannot be set, in which case 0
  // is returned.
  return set_header(msg, "Content-Length", text, 1, rt);
}

int get_content(const zuvuv_http_t *msg, void **out, const CRuntime &rt) {
  if (!msg || !msg->content || !out) return 0;
  // Hands out a fresh copy that the caller releases, plus the length, since the content may hold
  // NUL bytes.
  char *copy = rt.dup(std::string_view(msg->content, static_cast<size_t>(msg->content_length)));
  if (!copy) return 0;
  *out = copy;
  return msg->content_length;
}

}  // namespace korvane::http
