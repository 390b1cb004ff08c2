/* The HTTP message object: one HTTP/1.0 or HTTP/1.1 request or response,
 * built field by field and generated into wire bytes, or parsed from them.
 *
 * Every block the record points to is owned by it. Blocks handed to the
 * caller (zuvuv_http_get_code, _get_header_str, _get_content, the generators,
 * zuvuv_http_parse) are malloc blocks released with free().
 *
 * The client library uses the same implementation with its own allocator and
 * formatter: it calls the korvane::http functions of support/http/http_message.h
 * with a korvane::CRuntime holding K_malloc/K_realloc/K_free/K_snprintf and
 * K_read_socket (support/http/c_runtime.h); messages made that way are freed
 * with the same runtime. The names below exist once, for the system runtime. */
#ifndef KORVANE_ZUVUV_HTTP_H
#define KORVANE_ZUVUV_HTTP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zuvuv_http_header {
  char *name;
  char *value;
} zuvuv_http_header;

typedef struct zuvuv_http_t {
  int version;                 /* 0 = HTTP/1.0, 1 = HTTP/1.1 */
  int method;                  /* 0 = GET, 1 = POST, 2 = CONNECT */
  char *path;                  /* request target of GET and POST */
  char *host;                  /* Host line and CONNECT target */
  uint16_t port;               /* 0 = none */
  int code;                    /* response status; 0 = none */
  char *reason;                /* response reason text */
  zuvuv_http_header **headers; /* in their order */
  int header_count;
  char *content;               /* body, followed by one uncounted NUL */
  int content_length;
  int head_length;             /* start line, header lines, empty line */
  int complete;                /* 1 when a parsed message has its whole body */
} zuvuv_http_t;

zuvuv_http_t *zuvuv_http_new(void);
void zuvuv_http_free(zuvuv_http_t *msg);
int zuvuv_http_set_version(zuvuv_http_t *msg, int version);
int zuvuv_http_get_version(const zuvuv_http_t *msg);
int zuvuv_http_set_hosttype(zuvuv_http_t *msg, int method, const char *path, const char *host, int port);
int zuvuv_http_get_gettype(const zuvuv_http_t *msg);
int zuvuv_http_set_resp_code(zuvuv_http_t *msg, int code, const char *reason);
int zuvuv_http_get_code(const zuvuv_http_t *msg, char **reason);
int zuvuv_http_set_header(zuvuv_http_t *msg, const char *name, const char *value, int replace);
char *zuvuv_http_get_header_str(const zuvuv_http_t *msg, const char *name, int n);
int zuvuv_http_get_header_int(const zuvuv_http_t *msg, const char *name, int n);
int zuvuv_http_set_content(zuvuv_http_t *msg, const void *data, int len);
int zuvuv_http_get_content(const zuvuv_http_t *msg, void **out);
int zuvuv_http_get_content_len(const zuvuv_http_t *msg);
int zuvuv_http_get_header_len(const zuvuv_http_t *msg);
int zuvuv_http_get_request_len(const zuvuv_http_t *msg);
int zuvuv_http_get_resp_len(const zuvuv_http_t *msg);
int zuvuv_http_get_complete(const zuvuv_http_t *msg);
char *zuvuv_http_strcasestr(const char *haystack, const char *needle);
char *zuvuv_http_gen_request(zuvuv_http_t *msg);
char *zuvuv_http_gen_resp(zuvuv_http_t *msg);
zuvuv_http_t *zuvuv_http_parse(const char *buf, int len, int partial, char *err, size_t errlen);

/* Decodes one chunk of a chunked body. Answers the bytes used from buf (the
 * data was appended to *out), 0 for the last chunk, -1 when more bytes are
 * needed, and -2 for a malformed or oversized chunk size line. */
int zuvuv_http_process_chunksection(char *buf, int len, char **out, int *outlen);

#ifdef __cplusplus
}
#endif

#endif
