/* The payment-server client library: memory and formatting, connections,
 * transactions on the wire, results and request builders. */
#ifndef KORVANE_CLIENT_H
#define KORVANE_CLIENT_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "zuvuv_proxy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Memory, buffers and formatting ---- */

typedef struct K_buf {
  /* Because data[length] holds the NUL, capacity always exceeds length by at least one; for
     example, 10 bytes in use need at least 11 bytes allocated. */
  char *data;          /* K_malloc block, NULL until the first byte is added */
  uint32_t capacity;   /* bytes allocated for data */
  uint32_t length;     /* bytes in use; data[length] is NUL */
  /* This growth step is changed through K_buf_set_block_size. */
  uint32_t block_size; /* growth step */
} K_buf;

/* Sizes are uint32_t, so no single block can be larger than 4294967295 bytes. */
void *K_malloc(uint32_t size);
void K_free(void *block);
void *K_realloc(void *block, uint32_t size);
char *K_strdup(const char *text);
int K_strlcpy(char *dst, const char *src, size_t size);
int K_strlcat(char *dst, const char *src, size_t size);

K_buf *K_buf_create(void);
void K_buf_set_block_size(K_buf *buf, uint32_t step);
/* Bytes are appended through add_bytes, add_str, add_uint and add_byte; of these, only
   K_buf_add_byte returns a value, a uint32_t. */
void K_buf_add_bytes(K_buf *buf, const void *bytes, uint32_t count);
void K_buf_add_str(K_buf *buf, const char *text);
void K_buf_add_uint(K_buf *buf, unsigned long long value);
uint32_t K_buf_add_byte(K_buf *buf, unsigned char byte);
uint32_t K_buf_len(K_buf *buf);
char *K_buf_peek(K_buf *buf);
void K_buf_truncate(K_buf *buf, uint32_t length);
/* K_buf_finish hands the data pointer and its length out through two pointers, while K_buf_cancel
   takes only the buffer. */
void K_buf_finish(K_buf *buf, char **data, uint32_t *length);
void K_buf_cancel(K_buf *buf);
void K_buf_merge(K_buf *buf, K_buf *second);

/* The format attribute makes GCC and Clang check each call's arguments against its format string.
   The two numbers give the position of the format parameter and of the first variadic one; for
   K_fprintf they are (2, 3). */
int K_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int K_vprintf(const char *format, va_list ap);
int K_dprintf(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));
int K_vdprintf(int fd, const char *format, va_list ap);
int K_fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int K_vfprintf(FILE *stream, const char *format, va_list ap);
int K_snprintf(char *buf, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int K_vsnprintf(char *buf, size_t size, const char *format, va_list ap);
/* The formatted text comes back as a new string through out. */
int K_asprintf(char **out, const char *format, ...) __attribute__((format(printf, 2, 3)));
int K_vasprintf(char **out, const char *format, va_list ap);

/* ---- Connections, engine, SSL and locks ---- */

typedef void *(*K_mutexinit_fn)(void);
typedef void (*K_mutex_fn)(void *mutex);
typedef unsigned long (*K_threadid_fn)(void);

struct _K_TRANS;

typedef struct _K_CONN {
  int32_t method; /* -1 not chosen, 2 plain TCP, 3 TLS */
  /* A fixed 251 bytes, so the host name can be at most 250 characters long plus its NUL. */
  char host[251];
  uint16_t port;
  int32_t fd;
  /* The input and output buffers each pair a pointer with int32_t length and capacity counts, so
     neither can exceed 2147483647 bytes. */
  char *inbuf;
  int32_t inbuf_len;
  int32_t inbuf_cap;
  int32_t inbuf_scan;
  char *outbuf;
  int32_t outbuf_len;
  int32_t outbuf_cap;
  int32_t connected;
  int32_t logging;
  int32_t timeout;
  int32_t blocking;
  int32_t verify_conn;
  int32_t verify_cert;
  int32_t validate_id;
  int32_t max_conn_time;
  char *error_text;
  /* Held as void pointers, these let this header compile without the OpenSSL headers; the comments
     name the OpenSSL types they hold. */
  void *ssl;       /* SSL * */
  void *peer_cert; /* X509 * */
  void *ssl_ctx;   /* SSL_CTX * */
  /* Each path is a fixed 255-byte array and so holds at most 254 characters, whereas the
     process-wide K_CaFilePath allows 1023. */
  char ca_file[255];
  char key_file[255];
  char cert_file[255];
  int32_t queue_count;
  int32_t created_count;
  /* The transactions of a connection hang off this pointer and are joined through their own next
     and prev fields. */
  struct _K_TRANS *queue;
  /* Each of these five hooks has its own K_Register_* setter that takes the connection and the
     function. */
  K_mutexinit_fn mutex_init;
  K_mutex_fn mutex_lock;
  K_mutex_fn mutex_unlock;
  K_mutex_fn mutex_destroy;
  K_threadid_fn thread_id;
  void *mutex;
  zuvuv_proxy_config proxy;
  uint64_t next_id;
} _K_CONN;

/* K_CONN is itself a pointer, so functions taking K_CONN * receive the address of the caller's
   pointer, and K_InitConn and K_DestroyConn can set or clear it. */
typedef _K_CONN *K_CONN;

/* These globals are shared by every connection in the process, unlike the per-connection hooks and
   paths in _K_CONN. */
extern int K_Initialization_Count;
extern char K_CaFilePath[1024];
extern int K_SSLLOCK_STYLE;
extern int K_NUM_SSL_LOCKS;
extern void **K_SSL_LOCKS;
extern K_mutexinit_fn K_SSL_mutexreg;
extern K_mutex_fn K_SSL_mutexunreg;
extern K_mutex_fn K_SSL_mutexlock;
extern K_mutex_fn K_SSL_mutexunlock;
extern K_threadid_fn K_SSL_ThreadID;

/* K_InitEngine takes a CA file path, while K_InitEngine_ex takes a style number of the same int
   kind as K_SSLLOCK_STYLE. */
int K_InitEngine(const char *ca_file);
int K_InitEngine_ex(int style);
void K_DestroyEngine(void);
int K_InitSockets(void);
int K_uwait(long microseconds);

void K_InitConn(K_CONN *conn);
void K_DestroyConn(K_CONN *conn);
int K_SetIP(K_CONN *conn, const char *host, unsigned short port);
int K_SetSSL(K_CONN *conn, const char *host, unsigned short port);
int K_SetSSL_CAfile(K_CONN *conn, const char *path);
int K_SetSSL_Files(K_CONN *conn, const char *key_file, const char *cert_file);
int K_SetBlocking(K_CONN *conn, int flag);
int K_SetTimeout(K_CONN *conn, int seconds);
int K_SetLogging(K_CONN *conn, int flag);
int K_ValidateIdentifier(K_CONN *conn, int flag);
void K_VerifyConnection(K_CONN *conn, int flag);
void K_VerifySSLCert(K_CONN *conn, int flag);
void K_MaxConnTimeout(K_CONN *conn, int seconds);
int K_SetDropFile(K_CONN *conn, const char *ignored);
const char *K_ConnectionError(K_CONN *conn);
int K_SetProxyHost(K_CONN *conn, const char *host, int port, const char *type);
int K_SetProxyUser(K_CONN *conn, const char *user, const char *password);
int K_SetProxyTimeout(K_CONN *conn, int seconds);
int K_SetProxyLocalNets(K_CONN *conn, const char *list, char *err, size_t errlen);
int K_Register_mutexinit(K_CONN *conn, K_mutexinit_fn fn);
int K_Register_mutexlock(K_CONN *conn, K_mutex_fn fn);
int K_Register_mutexunlock(K_CONN *conn, K_mutex_fn fn);
int K_Register_mutexdestroy(K_CONN *conn, K_mutex_fn fn);
int K_Register_threadid(K_CONN *conn, K_threadid_fn fn);
int K_EnableThreadSafety(K_CONN *conn);
/* Its parameters match the shape of the locking callback that OpenSSL's
   CRYPTO_set_locking_callback expects. */
void K_SSL_locking_callback(int mode, int n, const char *file, int line);
int K_Connect(K_CONN *conn);
int K_ip_connect(K_CONN *conn);
char *K_SSLCert_gen_hash(const char *path);
char *K_readfile(const char *path, long *length);

int K_Set_Conn_Error(K_CONN *conn, const char *text);
void K_lock(K_CONN *conn);
void K_unlock(K_CONN *conn);
void K_closesocket(int fd, int graceful);
int K_SetNonBlock(int fd, int on);
int K_VerifyPing(K_CONN *conn);

/* ---- Transactions and wire protocol ---- */

typedef struct K_pair {
  /* Request parameters and response values are both stored as pairs of strings. */
  char *key;
  char *value;
} K_pair;

typedef struct _K_TRANS {
  uint64_t id;
  int32_t status; /* 100 created, 1 sent, 2 answered */
  int32_t param_count;
  /* Each array is paired with the int32_t count declared just before it: param_count entries in
     params and resp_count in resp. */
  K_pair *params;
  int32_t resp_count;
  K_pair *resp;
  char *raw;
  int32_t is_csv;
  /* The char*** holds a grid of strings whose sizes are kept in rows and columns; K_parse_csv
     returns this same type and reports both sizes through its pointers. */
  char ***table;
  int32_t columns;
  int32_t rows;
  struct _K_TRANS *next;
  struct _K_TRANS *prev;
} _K_TRANS;

/* A transaction is named by an unsigned long handle, and every later call pairs that handle with
   its connection. */
unsigned long K_TransNew(K_CONN *conn);
int K_TransKeyVal(K_CONN *conn, unsigned long trans, const char *key, const char *value);
int K_TransBinaryKeyVal(K_CONN *conn, unsigned long trans, const char *key,
                        const unsigned char *bytes, uint32_t length);
int K_TransSend(K_CONN *conn, unsigned long trans);
int K_Monitor_ex(K_CONN *conn, long wait_us);
int K_Monitor(K_CONN *conn);

int K_verify_trans_in_queue(K_CONN *conn, unsigned long trans);
int K_TransParam_Add(K_CONN *conn, unsigned long trans, const char *key, const char *value);
int K_add_resp_keyval(_K_TRANS *trans, const char *key, const char *value);
/* The char pointer and length that K_SendTransaction returns fit the body and length parameters of
   K_SendTransaction_IP. */
char *K_SendTransaction(K_CONN *conn, unsigned long trans, uint32_t *length);
int K_SendTransaction_IP(K_CONN *conn, unsigned long trans, const char *body, uint32_t length);
int K_Monitor_IP(K_CONN *conn, long wait_us);
/* Both checks take the descriptor and a wait in microseconds, the same unit that K_Monitor_ex and
   K_uwait use. */
int K_CheckWrite_select(int fd, long wait_us);
int K_CheckRead_select(int fd, long wait_us);
long K_write_socket(const char *label, int label_len, const void *buf, size_t len, int fd);
long K_read_socket(const char *label, int label_len, void *buf, size_t len, int fd);
uint64_t K_atouint64(const char *text);
void UnescapeQuotes(char *text);
void K_output_buffer(FILE *trace, const char *label, const unsigned char *bytes, int length);

/* ---- Results and comma-delimited responses ---- */

int K_CheckStatus(K_CONN *conn, unsigned long trans);
int K_TransInQueue(K_CONN *conn);
int K_TransactionsSent(K_CONN *conn);
/* K_CompleteAuthorizations fills *list; its _index and Free partners take that list back together
   with an element count. */
int K_CompleteAuthorizations(K_CONN *conn, unsigned long **list);
unsigned long K_CompleteAuthorizations_index(unsigned long *list, int count, int index);
int K_FreeCompleteAuthorizations(unsigned long *list, int count);
const char *K_ResponseParam(K_CONN *conn, unsigned long trans, const char *key);
/* The key array's length comes back through count, and K_ResponseKeys_index and K_FreeResponseKeys
   take it back along with the keys. */
char **K_ResponseKeys(K_CONN *conn, unsigned long trans, int *count);
const char *K_ResponseKeys_index(char **keys, int count, int index);
int K_FreeResponseKeys(char **keys, int count);
/* The binary getters report their byte length through an int pointer rather than ending the data
   with a NUL, so the bytes may contain zeros. */
unsigned char *K_ResponseBinaryParam(K_CONN *conn, unsigned long trans, const char *key, int *length);
unsigned char *K_GetBinaryCell(K_CONN *conn, unsigned long trans, const char *column, int row,
                               int *length);
void K_FreeBinaryCell(unsigned char *block);
const char *K_TransactionText(K_CONN *conn, unsigned long trans);
const char *K_TransactionAuth(K_CONN *conn, unsigned long trans);
/* The id comes back as long long, the same type that K_PreAuthCompletion and K_Void take as ttid. */
long long K_TransactionID(K_CONN *conn, unsigned long trans);
long K_TransactionBatch(K_CONN *conn, unsigned long trans);
long K_TransactionItem(K_CONN *conn, unsigned long trans);
int K_TransactionCV(K_CONN *conn, unsigned long trans);
int K_TransactionAVS(K_CONN *conn, unsigned long trans);
int K_ReturnCode(K_CONN *conn, unsigned long trans);
int K_ReturnStatus(K_CONN *conn, unsigned long trans);
const char *K_TEXT_Code(int code);
const char *K_TEXT_AVS(int code);
const char *K_TEXT_CV(int code);
int K_IsCommaDelimited(K_CONN *conn, unsigned long trans);
const char *K_GetCommaDelimited(K_CONN *conn, unsigned long trans);
int K_ParseCommaDelimited(K_CONN *conn, unsigned long trans);
int K_NumRows(K_CONN *conn, unsigned long trans);
int K_NumColumns(K_CONN *conn, unsigned long trans);
const char *K_GetHeader(K_CONN *conn, unsigned long trans, int column);
const char *K_GetCellByNum(K_CONN *conn, unsigned long trans, int column, int row);
const char *K_GetCell(K_CONN *conn, unsigned long trans, const char *column, int row);
int K_DeleteTrans(K_CONN *conn, unsigned long trans);
/* The text is taken as a non-const pointer with an int length, and the grid's sizes come back
   through rows and columns. */
char ***K_parse_csv(char *text, int length, int *rows, int *columns);

/* ---- Parameter keys, keyword tables and request builders ---- */

int K_TransParam(K_CONN *conn, unsigned long trans, int key, ...);
const char *K_GetUserParam(K_CONN *conn, unsigned long trans, int number);
const char *K_GetTypeString(int code);
const char *K_GetAdminTypeString(int code);
const char *K_GetEngineAdminTypeString(int code);
const char *K_GetUserArgString(int number);
const char *K_GetExchargesArgString(int code);
const char *K_GetPriorityString(int code);
/* The mode and card-type helpers take bit sets and return non-const char pointers, unlike the
   const strings that the lookups above return. */
char *K_GetModeString(int bits);
char *K_GetCardTypesString(int bits);

/* Each request builder takes the connection first and returns a long, not the unsigned long handle
   that K_TransNew returns. */
long K_Chngpwd(K_CONN *conn, const char *admin_pwd, const char *new_pwd);
long K_ListStats(K_CONN *conn, const char *admin_pwd);
long K_ListUsers(K_CONN *conn, const char *admin_pwd);
long K_GetUserInfo(K_CONN *conn, const char *admin_pwd, const char *user);
long K_DelUser(K_CONN *conn, const char *admin_pwd, const char *user);
long K_EnableUser(K_CONN *conn, const char *admin_pwd, const char *user);
long K_DisableUser(K_CONN *conn, const char *admin_pwd, const char *user);
long K_Import(K_CONN *conn, const char *admin_pwd, const char *file);
long K_Export(K_CONN *conn, const char *admin_pwd, const char *file);
long K_Chkpwd(K_CONN *conn, const char *user, const char *password);
long K_Settle(K_CONN *conn, const char *user, const char *password, const char *batch);
long K_Bt(K_CONN *conn, const char *user, const char *password);
long K_Rs(K_CONN *conn, const char *user, const char *password, const char *stationid);
/* Amounts are passed as double. */
long K_Qc(K_CONN *conn, const char *user, const char *password, const char *clerkid,
          const char *stationid, const char *comments, double amount);
long K_Gut(K_CONN *conn, const char *user, const char *password, int type, const char *acct,
           const char *clerkid, const char *stationid, const char *comments, double amount,
           const char *bdate, const char *edate);
long K_Gft(K_CONN *conn, const char *user, const char *password, int type, const char *acct,
           const char *clerkid, const char *stationid, const char *comments, double amount,
           const char *bdate, const char *edate);
long K_Gl(K_CONN *conn, const char *user, const char *password, int type, const char *acct,
          const char *batch, const char *clerkid, const char *stationid, const char *comments,
          double amount, const char *bdate, const char *edate);
long K_Sale(K_CONN *conn, const char *user, const char *password, const char *trackdata,
            const char *account, const char *expdate, double amount, const char *street,
            const char *zip, const char *cvv2, const char *comments, const char *clerkid,
            const char *stationid, long ptrannum);
long K_PreAuth(K_CONN *conn, const char *user, const char *password, const char *trackdata,
               const char *account, const char *expdate, double amount, const char *street,
               const char *zip, const char *cvv2, const char *comments, const char *clerkid,
               const char *stationid, long ptrannum);
long K_Override(K_CONN *conn, const char *user, const char *password, const char *trackdata,
                const char *account, const char *expdate, double amount, const char *street,
                const char *zip, const char *cvv2, const char *comments, const char *clerkid,
                const char *stationid, long ptrannum);
long K_Return(K_CONN *conn, const char *user, const char *password, const char *trackdata,
              const char *account, const char *expdate, double amount, const char *comments,
              const char *clerkid, const char *stationid, long ptrannum);
long K_Force(K_CONN *conn, const char *user, const char *password, const char *trackdata,
             const char *account, const char *expdate, double amount, const char *apprcode,
             const char *comments, const char *clerkid, const char *stationid, long ptrannum);
/* ttid is long long like K_TransactionID's result, so an id read from one transaction's result can
   be passed straight to a completion or a void. */
long K_PreAuthCompletion(K_CONN *conn, const char *user, const char *password, double amount,
                         long long ttid, long ptrannum);
long K_Void(K_CONN *conn, const char *user, const char *password, long long ttid, long ptrannum);
/* Ping takes only the connection; K_VerifyPing likewise takes just a K_CONN *. */
long K_Ping(K_CONN *conn);

#ifdef __cplusplus
}
#endif

#endif
