/* What the program provides for package modules beyond the engine functions
 * declared elsewhere: forwarders into the payment-server client library, the
 * host-name lookup, the self-signed certificate generator and the message-text
 * decoder. Nothing in the installer calls them; modules bind to them by name. */
#ifndef KORVANE_INSTALLER_EXPORTS_H
#define KORVANE_INSTALLER_EXPORTS_H

#include <openssl/types.h>
#include <stddef.h>
#include <stdint.h>

#include "korvane_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each iK_ function passes its arguments unchanged to the K_ function of the
   same name and answers its result. */

/* Connections. */
int iK_uwait(long microseconds);
void iK_InitConn(K_CONN *conn);
void iK_DestroyConn(K_CONN *conn);
int iK_Connect(K_CONN *conn);
const char *iK_ConnectionError(K_CONN *conn);
void iK_MaxConnTimeout(K_CONN *conn, int seconds);
void iK_VerifySSLCert(K_CONN *conn, int flag);
void iK_VerifyConnection(K_CONN *conn, int flag);
int iK_SetTimeout(K_CONN *conn, int seconds);
int iK_SetBlocking(K_CONN *conn, int flag);
int iK_SetSSL_Files(K_CONN *conn, const char *key_file, const char *cert_file);
int iK_SetSSL_CAfile(K_CONN *conn, const char *path);
int iK_SetSSL(K_CONN *conn, const char *host, unsigned short port);
int iK_SetIP(K_CONN *conn, const char *host, unsigned short port);

/* Transactions. */
unsigned long iK_TransNew(K_CONN *conn);
int iK_TransKeyVal(K_CONN *conn, unsigned long trans, const char *key, const char *value);
int iK_TransBinaryKeyVal(K_CONN *conn, unsigned long trans, const char *key,
                         const unsigned char *bytes, uint32_t length);
int iK_TransSend(K_CONN *conn, unsigned long trans);
int iK_Monitor(K_CONN *conn);
int iK_Monitor_ex(K_CONN *conn, long wait_us);
char **iK_ResponseKeys(K_CONN *conn, unsigned long trans, int *count);

/* Results. */
const char *iK_GetHeader(K_CONN *conn, unsigned long trans, int column);
int iK_NumRows(K_CONN *conn, unsigned long trans);
int iK_NumColumns(K_CONN *conn, unsigned long trans);
const char *iK_GetCell(K_CONN *conn, unsigned long trans, const char *column, int row);
const char *iK_GetCellByNum(K_CONN *conn, unsigned long trans, int column, int row);
unsigned char *iK_GetBinaryCell(K_CONN *conn, unsigned long trans, const char *column, int row,
                                int *length);
void iK_FreeBinaryCell(unsigned char *block);
const char *iK_GetCommaDelimited(K_CONN *conn, unsigned long trans);
int iK_ParseCommaDelimited(K_CONN *conn, unsigned long trans);
int iK_IsCommaDelimited(K_CONN *conn, unsigned long trans);
int iK_CompleteAuthorizations(K_CONN *conn, unsigned long **list);
unsigned long iK_CompleteAuthorizations_index(unsigned long *list, int count, int index);
int iK_FreeCompleteAuthorizations(unsigned long *list, int count);
int iK_CheckStatus(K_CONN *conn, unsigned long trans);
int iK_TransInQueue(K_CONN *conn);
int iK_ReturnStatus(K_CONN *conn, unsigned long trans);
const char *iK_ResponseKeys_index(char **keys, int count, int index);
int iK_FreeResponseKeys(char **keys, int count);
unsigned char *iK_ResponseBinaryParam(K_CONN *conn, unsigned long trans, const char *key,
                                      int *length);
const char *iK_ResponseParam(K_CONN *conn, unsigned long trans, const char *key);
int iK_DeleteTrans(K_CONN *conn, unsigned long trans);
int iK_TransactionsSent(K_CONN *conn);

/* 1 with this host's fully qualified name in buffer, else 0 with buffer
   untouched. */
int i_get_fqdn(char *buffer, size_t size);

/* A new RSA key and a certificate signed by it, both as PEM blocks of exactly
   the lengths given back, without a NUL; the caller frees them. 1/0. */
int i_gen_ssl_selfsign_cert_and_pkey(const char *organization, const char *common_name,
                                     int days, int bits, char **cert_pem, size_t *cert_len,
                                     char **key_pem, size_t *key_len);
/* Adds one v3 extension to a certificate that is its own issuer. 1/0. */
int add_ext(X509 *certificate, int nid, const char *value);

/* A heap copy of text with \n made a line feed, \\ a backslash and \r
   dropped; the caller frees it. */
char *i_installer_processmessage(const char *text);

#ifdef __cplusplus
}
#endif

#endif
