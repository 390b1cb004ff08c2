/* installer.xml: installed packages, proxy settings, stored credentials and
   working directories. Every answer is 1/0 with a message in err unless noted;
   every returned text is a malloc'ed block the caller frees. */
#ifndef KORVANE_I_INSTALLER_DB_H
#define KORVANE_I_INSTALLER_DB_H

#include <stddef.h>
#include <stdint.h>

#include "i_license_list.h"

#ifdef __cplusplus
extern "C" {
#endif

char *i_installerxml_path(char *err, size_t errlen);

int i_installer_insertpackageinfo(const i_productversion *pv, const char *compname, int id,
                                  const char *install_path, const char *radiv_name, char *err,
                                  size_t errlen);
int i_installer_updatepackageinfo(const i_productversion *pv, const char *compname, int id,
                                  const char *radiv_name, char *err, size_t errlen);
int i_installer_removepackageinfo(int id, const char *product, char *err, size_t errlen);
int i_installer_appendpkgdata(int id, const char *product, const char *display_name,
                              const char *install_dep, char *err, size_t errlen);

int i_installer_updateproxy(int type, const char *host, int port, const char *user,
                            const char *password, const char *localnets, char *err,
                            size_t errlen);
int i_installer_retrproxy(int *type, char **host, uint16_t *port, char **user, char **password,
                          char **localnets, char *err, size_t errlen);

int i_installer_updatecredentials(const char *email, const char *password, char *err,
                                  size_t errlen);
int i_installer_retrcredentials(char **email, char **password, char *err, size_t errlen);

/* Working directories; NULL with a message when the element is missing. */
char *i_tmppath(char *err, size_t errlen);
char *i_marchpath(char *err, size_t errlen);
char *i_installpath(char *err, size_t errlen);
/* A per-operation work directory below ArchivePath that does not exist yet. */
char *i_archivepath(const i_productversion *pv, char *err, size_t errlen);

/* Stored-password cipher (Blowfish-CBC) and its base64 form (',' for line breaks). */
char *K_generate_key(void);
/* Random bytes wrapped under the RSA key that KORVANE_ENC_PUBKEY names. */
char *K_generate_enc_key(int size);
char *K_encrypt_data(const char *key, const char *data, size_t len);
char *K_decrypt_data(const char *key, const char *data, size_t *outlen);
char *base64_encode(const void *data, size_t len);
char *base64_decode(const char *text, size_t len, size_t *outlen);

#ifdef __cplusplus
}
#endif

#endif
