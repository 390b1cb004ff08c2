// The C names of the HTTP message object, over the system runtime.
#include "support/http/http_message.h"

using korvane::system_runtime;
namespace http = korvane::http;

extern "C" {

// Each C name passes the process-wide system runtime, so blocks handed out here are plain
// C-library allocations, and messages are released with zuvuv_http_free.
zuvuv_http_t *zuvuv_http_new(void) { return http::create(system_runtime()); }
void zuvuv_http_free(zuvuv_http_t *msg) { http::destroy(msg, system_runtime()); }

int zuvuv_http_set_version(zuvuv_http_t *msg, int version) {
  // 0 stands for HTTP/1.0 and 1 for HTTP/1.1, as parse and the generators use them. Any other
  // value returns 0 and leaves the message unchanged.
  if (!msg || (version != 0 && version != 1)) return 0;
  msg->version = version;
  return 1;
}

// -1 marks a null message, as zuvuv_http_get_gettype does.
int zuvuv_http_get_version(const zuvuv_http_t *msg) { return msg ? msg->version : -1; }

int zuvuv_http_set_hosttype(zuvuv_http_t *msg, int method, const char *path, const char *host, int port) {
  return http::set_hosttype(msg, method, path, host, port, system_runtime());
}

int zuvuv_http_get_gettype(const zuvuv_http_t *msg) { return msg ? msg->method : -1; }

int zuvuv_http_set_resp_code(zuvuv_http_t *msg, int code, const char *reason) {
  return http::set_resp_code(msg, code, reason, system_runtime());
}

// reason receives a copy that the caller frees. The return is the code, or 0 when none has been
// set or parsed.
int zuvuv_http_get_code(const zuvuv_http_t *msg, char **reason) {
  return http::get_code(msg, reason, system_runtime());
}

int zuvuv_http_set_header(zuvuv_http_t *msg, const char *name, const char *value, int replace) {
  return http::set_header(msg, name, value, replace, system_runtime());
}

char *zuvuv_http_get_header_str(const zuvuv_http_t *msg, const char *name, int n) {
  return http::get_header_str(msg, name, n, system_runtime());
}

// A missing header and a value that does not begin with digits both give 0, because atoi is used.
int zuvuv_http_get_header_int(const zuvuv_http_t *msg, const char *name, int n) {
  return http::get_header_int(msg, name, n);
}

int zuvuv_http_set_content(zuvuv_http_t *msg, const void *data, int len) {
  return http::set_content(msg, data, len, system_runtime());
}

int zuvuv_http_get_content(const zuvuv_http_t *msg, void **out) {
  return http::get_content(msg, out, system_runtime());
}

// head_length is set only by parse or by the last gen_request or gen_resp, so on a freshly built
// message these sums cover the content alone.
int zuvuv_http_get_content_len(const zuvuv_http_t *msg) { return msg ? msg->content_length : 0; }
int zuvuv_http_get_header_len(const zuvuv_http_t *msg) { return msg ? msg->head_length : 0; }
int zuvuv_http_get_request_len(const zuvuv_http_t *msg) { return msg ? msg->head_length + msg->content_length : 0; }
int zuvuv_http_get_resp_len(const zuvuv_http_t *msg) { return zuvuv_http_get_request_len(msg); }
int zuvuv_http_get_complete(const zuvuv_http_t *msg) { return msg ? msg->complete : 0; }

// The const is dropped only to fit the C signature. The result points into haystack.
char *zuvuv_http_strcasestr(const char *haystack, const char *needle) {
  return const_cast<char *>(http::strcasestr(haystack, needle));
}

char *zuvuv_http_gen_request(zuvuv_http_t *msg) { return http::gen_request(msg, system_runtime()); }
char *zuvuv_http_gen_resp(zuvuv_http_t *msg) { return http::gen_resp(msg, system_runtime()); }

// With partial set, a message whose body has not fully arrived is still returned, with complete 0.
// err is cleared first and then may receive the reason for a refusal or a shortage.
zuvuv_http_t *zuvuv_http_parse(const char *buf, int len, int partial, char *err, size_t errlen) {
  return http::parse(buf, len, partial, err, errlen, system_runtime());
}

// Returns the bytes consumed (above 0), 0 at the last chunk, -1 when more input is needed, and -2
// for an unreadable or too large size.
int zuvuv_http_process_chunksection(char *buf, int len, char **out, int *outlen) {
  return http::process_chunksection(buf, len, out, outlen, system_runtime());
}

}  // extern "C"
