// The iK_ forwarders: package modules reach the client library under these
// names. Each passes its arguments on unchanged and adds nothing.
#include "installer_exports.h"

extern "C" {

// Every forwarder here has C linkage, so the iK_ names are exported unmangled. Return values and
// out-parameters are those of the K_ call, passed back untouched.
int iK_uwait(long microseconds) { return K_uwait(microseconds); }
// Init and Destroy act on the same caller-owned K_CONN. Nothing here allocates or releases the
// structure itself.
void iK_InitConn(K_CONN *conn) { K_InitConn(conn); }
void iK_DestroyConn(K_CONN *conn) { K_DestroyConn(conn); }
int iK_Connect(K_CONN *conn) { return K_Connect(conn); }
const char *iK_ConnectionError(K_CONN *conn) { return K_ConnectionError(conn); }
void iK_MaxConnTimeout(K_CONN *conn, int seconds) { K_MaxConnTimeout(conn, seconds); }
void iK_VerifySSLCert(K_CONN *conn, int flag) { K_VerifySSLCert(conn, flag); }
void iK_VerifyConnection(K_CONN *conn, int flag) { K_VerifyConnection(conn, flag); }
int iK_SetTimeout(K_CONN *conn, int seconds) { return K_SetTimeout(conn, seconds); }
int iK_SetBlocking(K_CONN *conn, int flag) { return K_SetBlocking(conn, flag); }
// The key file path comes before the certificate file path, in the same order the K_ call takes
// them.
int iK_SetSSL_Files(K_CONN *conn, const char *key_file, const char *cert_file) {
  return K_SetSSL_Files(conn, key_file, cert_file);
}
int iK_SetSSL_CAfile(K_CONN *conn, const char *path) { return K_SetSSL_CAfile(conn, path); }
// The port is an unsigned short in both SetSSL and SetIP, so a caller's wider value is narrowed on
// the way in.
int iK_SetSSL(K_CONN *conn, const char *host, unsigned short port) { return K_SetSSL(conn, host, port); }
int iK_SetIP(K_CONN *conn, const char *host, unsigned short port) { return K_SetIP(conn, host, port); }

// Transactions are named by the unsigned long returned here. Every later call that builds, sends,
// checks, reads or deletes that transaction takes this number together with the same connection.
unsigned long iK_TransNew(K_CONN *conn) { return K_TransNew(conn); }
int iK_TransKeyVal(K_CONN *conn, unsigned long trans, const char *key, const char *value) {
  return K_TransKeyVal(conn, trans, key, value);
}
// The binary form carries an explicit 32-bit length, so the bytes need no terminator and may
// contain zero bytes.
int iK_TransBinaryKeyVal(K_CONN *conn, unsigned long trans, const char *key,
                         const unsigned char *bytes, uint32_t length) {
  return K_TransBinaryKeyVal(conn, trans, key, bytes, length);
}
int iK_TransSend(K_CONN *conn, unsigned long trans) { return K_TransSend(conn, trans); }
int iK_Monitor(K_CONN *conn) { return K_Monitor(conn); }
int iK_Monitor_ex(K_CONN *conn, long wait_us) { return K_Monitor_ex(conn, wait_us); }
// count is an out-parameter. The array and count that come back are the arguments that
// iK_ResponseKeys_index and iK_FreeResponseKeys take.
char **iK_ResponseKeys(K_CONN *conn, unsigned long trans, int *count) {
  return K_ResponseKeys(conn, trans, count);
}

const char *iK_GetHeader(K_CONN *conn, unsigned long trans, int column) {
  return K_GetHeader(conn, trans, column);
}
int iK_NumRows(K_CONN *conn, unsigned long trans) { return K_NumRows(conn, trans); }
int iK_NumColumns(K_CONN *conn, unsigned long trans) { return K_NumColumns(conn, trans); }
const char *iK_GetCell(K_CONN *conn, unsigned long trans, const char *column, int row) {
  return K_GetCell(conn, trans, column, row);
}
const char *iK_GetCellByNum(K_CONN *conn, unsigned long trans, int column, int row) {
  return K_GetCellByNum(conn, trans, column, row);
}
// length is an out-parameter giving the size of the returned block. iK_FreeBinaryCell takes a
// block of this type.
unsigned char *iK_GetBinaryCell(K_CONN *conn, unsigned long trans, const char *column, int row,
                                int *length) {
  return K_GetBinaryCell(conn, trans, column, row, length);
}
void iK_FreeBinaryCell(unsigned char *block) { K_FreeBinaryCell(block); }
const char *iK_GetCommaDelimited(K_CONN *conn, unsigned long trans) {
  return K_GetCommaDelimited(conn, trans);
}
int iK_ParseCommaDelimited(K_CONN *conn, unsigned long trans) { return K_ParseCommaDelimited(conn, trans); }
int iK_IsCommaDelimited(K_CONN *conn, unsigned long trans) { return K_IsCommaDelimited(conn, trans); }
// The list is filled through the double pointer, and the return value is an int. That list and a
// count are what iK_CompleteAuthorizations_index and iK_FreeCompleteAuthorizations take.
int iK_CompleteAuthorizations(K_CONN *conn, unsigned long **list) {
  return K_CompleteAuthorizations(conn, list);
}
unsigned long iK_CompleteAuthorizations_index(unsigned long *list, int count, int index) {
  return K_CompleteAuthorizations_index(list, count, index);
}
int iK_FreeCompleteAuthorizations(unsigned long *list, int count) {
  return K_FreeCompleteAuthorizations(list, count);
}
int iK_CheckStatus(K_CONN *conn, unsigned long trans) { return K_CheckStatus(conn, trans); }
int iK_TransInQueue(K_CONN *conn) { return K_TransInQueue(conn); }
int iK_ReturnStatus(K_CONN *conn, unsigned long trans) { return K_ReturnStatus(conn, trans); }
const char *iK_ResponseKeys_index(char **keys, int count, int index) {
  return K_ResponseKeys_index(keys, count, index);
}
int iK_FreeResponseKeys(char **keys, int count) { return K_FreeResponseKeys(keys, count); }
// Like iK_GetBinaryCell, this reports the size through length, since the bytes need not be
// terminated.
unsigned char *iK_ResponseBinaryParam(K_CONN *conn, unsigned long trans, const char *key,
                                      int *length) {
  return K_ResponseBinaryParam(conn, trans, key, length);
}
const char *iK_ResponseParam(K_CONN *conn, unsigned long trans, const char *key) {
  return K_ResponseParam(conn, trans, key);
}
int iK_DeleteTrans(K_CONN *conn, unsigned long trans) { return K_DeleteTrans(conn, trans); }
int iK_TransactionsSent(K_CONN *conn) { return K_TransactionsSent(conn); }

}  // extern "C"
