/* The download client: fetches one file over HTTP or HTTPS into a folder,
 * from a list of mirrors, directly or through a proxy, resuming a partial
 * file. */
#ifndef KORVANE_ZUVUV_H
#define KORVANE_ZUVUV_H

#include <stddef.h>
#include <stdint.h>

#include "zuvuv_proxy.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef zuvuv_proxy_config *zuvuv_proxy_t;

/* total bytes expected and bytes present, both counting what the file held
 * before the download started */
typedef void (*zuvuv_progress_t)(uint32_t total, uint32_t so_far);

/* One download attempt's connection. */
typedef struct zuvuv_conn {
  int socket;
  void *ssl;     /* SSL *, or NULL */
  void *ssl_ctx; /* SSL_CTX *, or NULL */
} zuvuv_conn;

zuvuv_proxy_t zuvuv_proxy_new(void);
int zuvuv_proxy_free(zuvuv_proxy_t handle);
int zuvuv_proxy_host(zuvuv_proxy_t handle, const char *host, int port, int type);
int zuvuv_proxy_user(zuvuv_proxy_t handle, const char *user, const char *password);
int zuvuv_proxy_timeout(zuvuv_proxy_t handle, int seconds);
int zuvuv_proxy_noproxy(zuvuv_proxy_t handle, const char *list, char *err, size_t errlen);

int zuvuv_get(zuvuv_proxy_t handle, char **urls, int count, const char *dir, const char *user_agent,
              zuvuv_progress_t progress, char *err, size_t errlen);
int zuvuv_get_file(zuvuv_proxy_t handle, const char *url, const char *dir, const char *user_agent,
                   zuvuv_progress_t progress, char *err, size_t errlen);
int zuvuv_ip_connect(const zuvuv_proxy_config *config, const char *host, int port, char *err, size_t errlen);
int zuvuv_close(zuvuv_conn *conn, int fast);
int zuvuv_process_partial(char **buffer, int *length, int fd, int chunked, char *err, size_t errlen);
int zuvuv_get_ishttps_from_url(const char *url);
char *zuvuv_get_host_from_url(const char *url);
char *zuvuv_get_path_from_url(const char *url);

#ifdef __cplusplus
}
#endif

#endif
