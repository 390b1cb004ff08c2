// One transaction of a KConn: its request parameters until they are sent,
// its state, and its result once complete.
#include <strings.h>

#include "client_objects.hpp"

KTrans::KTrans(_K_CONN **conn, unsigned long id, const char *action)
    : conn(conn), id(id), status(TRANS_NEW), params(kvs_new()) {
  // The action code 100 has no keyword in the library's table, so it would go
  // out as an empty action; by name it becomes the PING body.
  if (action && strcasecmp(action, "ping") == 0) K_TransKeyVal(conn, id, "action", "ping");
}

// The library's transaction goes with the object: through the result when one
// was made, else here, so a removed transaction never stays queued (and
// counted as complete) in the library.
KTrans::~KTrans() {
  if (!result && conn && *conn) K_DeleteTrans(conn, id);
}

int KTrans::setParam(const char *key, const char *value) {
  if (!key || !*key) return -1;
  return kvs_set(params.get(), key, value);
}

const char *KTrans::getParam(const char *key) {
  if (!key || !*key) return nullptr;
  return kvs_get(params.get(), key);
}

KResult *KTrans::getResult() {
  if (!result && status == TRANS_COMPLETE) result = std::make_unique<KResult>(conn, id);
  return result.get();
}
