/* Queries to the account server: the account's product list, a product's
   releases and the mirror URLs of one archive. Each opens, uses and destroys
   its own connection. */
#ifndef KORVANE_INSTALLER_ACCOUNT_H
#define KORVANE_INSTALLER_ACCOUNT_H

#include <stddef.h>

#include "i_license_list.h"
#include "korvane_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 with the rows (NULL and 0 when the account has none), or 0. */
int i_retrieve_licenses(i_license_list **rows, int *count, const char *user,
                        const char *password, const char *host, int port, char *err,
                        size_t errlen);
/* Heap array of *count releases (one free), or NULL. */
i_release *i_retrieve_productreleases(const char *user, const char *password, int id,
                                      int *count, const char *host, int port, char *err,
                                      size_t errlen);
/* Heap array of *count heap URL texts, freed with i_free_urls, or NULL. */
char **i_retrieve_downloadlocations(const char *user, const char *password, int id, int major,
                                    int minor, int release, const char *host, int port,
                                    int *count, char *err, size_t errlen);
/* Applies the stored proxy settings to a connection. */
void i_setup_proxy(K_CONN *conn);
/* Heap copy with the server's cell escapes undone; NULL for NULL. */
char *i_unescape(const char *text);

#ifdef __cplusplus
}
#endif

#endif
