// The client object wrapper: a key=value store with a file form, and the
// payment-server client library as objects (KConn, KTrans, KResult). The
// objects call the library's K_ functions by name; a module that carries them
// binds those to the program that loads it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "korvane_client.h"

extern "C" {

// One pair of a key=value list; the list is its head node, whose key and
// value are NULL. Results are 0 or -1 (or a pointer or NULL) with the reason
// in errno: EINVAL for a missing list, key, path or text, ENOENT for an
// absent key.
typedef struct kvs {
  char *key;
  char *value;
  struct kvs *next;
} kvs;

kvs *kvs_new(void);
int kvs_set(kvs *list, const char *key, const char *value);
char *kvs_get(kvs *list, const char *key);
int kvs_get_key_val(kvs *list, int n, char **key, char **value);
kvs *kvs_copy(kvs *list);
char *kvs_clean(const char *text);
void kvs_dump(kvs *list);
int kvs_free_one(kvs *node);
int kvs_free(kvs *list);
int kvs_save_file(kvs *list, const char *path);
int kvs_save(kvs *list, const char *path);
kvs *kvs_open_file(const char *path);

}  // extern "C"

class KResult;

// Frees a whole list.
struct KvsFree {
  void operator()(kvs *list) const { kvs_free(list); }
};

// One transaction's request parameters and state; owned by its KConn.
class KTrans {
 public:
  enum transStatuses { TRANS_NEW = 0, TRANS_SENT = 2, TRANS_COMPLETE = 3 };

  KTrans(_K_CONN **conn, unsigned long id, const char *action);
  ~KTrans();
  KTrans(const KTrans &) = delete;
  KTrans &operator=(const KTrans &) = delete;

  transStatuses getStatus() const { return status; }
  void updateStatus(transStatuses s) { status = s; }
  kvs *getParams() const { return params.get(); }
  int setParam(const char *key, const char *value);
  const char *getParam(const char *key);
  // Made at the first call once the transaction is complete, then kept.
  KResult *getResult();

 private:
  _K_CONN **conn;
  unsigned long id;
  transStatuses status;
  std::unique_ptr<kvs, KvsFree> params;
  std::unique_ptr<KResult> result;
};

// The response of a complete transaction, as key/value pairs or as a
// comma-delimited table. Its destruction deletes the library's transaction.
class KResult {
 public:
  KResult(_K_CONN **conn, unsigned long id);
  ~KResult();
  KResult(const KResult &) = delete;
  KResult &operator=(const KResult &) = delete;

  int isCsv() const { return csv; }
  const char *csvGetText() const;
  int numParams();
  char *getKey(int i);  // heap copy, the caller frees it
  const char *getParam(const char *key);
  const char *getParam(int i, char **key);
  int csvNumRows();
  int csvNumCols();
  const char *csvGetHeader(long col);
  const char *csvGetCell(long row, long col);
  const char *csvGetCell(long row, const char *column);

 private:
  _K_CONN **conn;
  unsigned long id;
  std::unique_ptr<char, void (*)(void *)> csvText{nullptr, &std::free};
  int csv = 0;
};

// One connection to the payment server and the transactions made on it. The
// handle is the first member, so the object's address is a K_CONN *.
class KConn {
 public:
  KConn();
  ~KConn();
  KConn(const KConn &) = delete;
  KConn &operator=(const KConn &) = delete;

  int setIP(const char *host, unsigned short port, long timeout);
  int setSSL(const char *host, unsigned short port, const char *caFile, const char *certFile,
             const char *keyFile, long timeout);
  int connect();
  int checkConn();
  void disconnect();
  void clearConn();
  void setOnConnect(int (*cb)(KConn *)) { onConnect = cb; }
  int getStatus() const { return connected; }
  const char *getError() const { return error; }

  KTrans *newTrans(int timeout);
  void submitTrans();
  int monitorTrans();
  int numTrans();
  int numTransPending();
  int numTransComplete();
  int runTrans(void (*cb)());
  void updateTransStatus(unsigned long id, KTrans::transStatuses status);
  void removeTrans(KTrans *trans);
  void removeTrans(unsigned long id);
  void clearTrans();
  int uwait(unsigned long microseconds);

 private:
  struct Entry {
    std::unique_ptr<KTrans> trans;
    unsigned long id;
  };
  int setUp(int newMode, const char *newHost, unsigned short newPort, long newTimeout);
  int connectFailed();
  void dropHandle();

  K_CONN conn = nullptr;  // first: see above
  char error[256] = "";
  int mode = 0;  // 0 not set up, 1 plain TCP, 2 TLS
  int connected = 0;
  std::string host;
  unsigned short port = 0;
  long timeout = 15;
  std::string caFile, certFile, keyFile;
  int (*onConnect)(KConn *) = nullptr;
  int pending = 0;
  int complete = 0;
  std::vector<Entry> entries;
};
