// Serialising a message into request or response bytes.
#include <cstdio>
#include <string>

#include "support/http/http_message.h"

namespace korvane::http {

namespace {

// The CONNECT target and the Host value each fit a 255-byte area; a longer
// one is refused rather than cut.
constexpr size_t kMaxHostText = 254;

// The port is appended only when it is nonzero: host "h" with port 8080 gives "h:8080", and a null
// host gives just the port part or nothing.
std::string host_text(const zuvuv_http_t *msg) {
  std::string text = msg->host ? msg->host : "";
  if (msg->port != 0) text += ":" + std::to_string(msg->port);
  return text;
}

void append_headers(std::string &out, const zuvuv_http_t *msg) {
  for (int i = 0; i < msg->header_count; ++i) {
    out += msg->headers[i]->name;
    out += ": ";
    out += msg->headers[i]->value;
    out += "\r\n";
  }
}

// The head length counts through the blank line and is taken before the body is appended. The body
// is copied by content_length, so NUL bytes inside it survive into the generated block.
char *finish(std::string &out, zuvuv_http_t *msg, const CRuntime &rt) {
  out += "\r\n";
  msg->head_length = static_cast<int>(out.size());
  if (msg->content) out.append(msg->content, static_cast<size_t>(msg->content_length));
  return rt.generated(out);
}

}  // namespace

char *gen_request(zuvuv_http_t *msg, const CRuntime &rt) {
  if (!msg || !msg->path || (msg->version == 1 && !msg->host)) return nullptr;
  static const char *const kMethods[] = {"GET ", "POST ", "CONNECT "};
  if (msg->method < 0 || msg->method > 2) return nullptr;
  const std::string host = host_text(msg);
  if (host.size() > kMaxHostText) return nullptr;

  std::string out = kMethods[msg->method];
  // CONNECT (method 2) puts host:port where the path would go.
  out += msg->method == 2 ? host : std::string(msg->path);
  out += msg->version == 1 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n";
  // For HTTP/1.1 a missing Connection header is added to the message itself, so it is then also
  // emitted by append_headers and found by later calls.
  if (msg->version == 1 && !find_header(msg, "Connection") &&
      !set_header(msg, "Connection", "Keep-Alive", 0, rt))
    return nullptr;
  // HTTP/1.0 sends Host only when a host was set.
  if (msg->version == 1 || msg->host) out += "Host: " + host + "\r\n";
  append_headers(out, msg);
  return finish(out, msg, rt);
}

char *gen_resp(zuvuv_http_t *msg, const CRuntime &rt) {
  if (!msg || !msg->reason) return nullptr;
  char status[255];
  const int n = std::snprintf(status, sizeof status, "HTTP/%s %i %s\r\nServer: %s v%d.%d.%d\r\n",
                              msg->version == 1 ? "1.1" : "1.0", msg->code, msg->reason, "ZUVUV", 1, 1, 0);
  // A status line that would not fit the 255-byte buffer, for example one with a long reason,
  // makes the call return nullptr rather than cutting the line.
  if (n < 0 || static_cast<size_t>(n) >= sizeof status) return nullptr;
  std::string out = status;
  append_headers(out, msg);
  // The text/plain default applies only to responses and is not stored in the message.
  if (!find_header(msg, "Content-Type")) out += "Content-Type: text/plain\r\n";
  return finish(out, msg, rt);
}

}  // namespace korvane::http
