// A connection to the payment server as an object, owning the transactions
// made on it.
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

#include "client_objects.hpp"

// The K_ functions take the object's address as the connection.
static_assert(std::is_standard_layout_v<KConn>);

KConn::KConn() { K_InitEngine(nullptr); }

KConn::~KConn() {
  clearTrans();
  clearConn();
}

int KConn::setUp(int newMode, const char *newHost, unsigned short newPort, long newTimeout) {
  if (!newHost || !*newHost) return -1;
  std::string h = newHost;  // newHost may be our own text, which clearConn drops
  if (mode != 0) clearConn();
  K_InitConn(&conn);
  host = std::move(h);
  port = newPort;
  timeout = newTimeout;
  mode = newMode;
  return 0;
}

int KConn::setIP(const char *newHost, unsigned short newPort, long newTimeout) {
  return setUp(1, newHost, newPort, newTimeout);
}

int KConn::setSSL(const char *newHost, unsigned short newPort, const char *newCa, const char *newCert,
                  const char *newKey, long newTimeout) {
  std::string ca = newCa ? newCa : "", cert = newCert ? newCert : "", key = newKey ? newKey : "";
  if (setUp(2, newHost, newPort, newTimeout) != 0) return -1;
  caFile = std::move(ca);
  certFile = std::move(cert);
  keyFile = std::move(key);
  return 0;
}

int KConn::connect() {
  if (!conn) {
    // Destroyed by an earlier failure (or never made): a new one from the
    // stored settings.
    const std::string h = host, ca = caFile, cert = certFile, key = keyFile;
    const unsigned short p = port;
    const long t = timeout;
    int made = -1;
    if (mode == 1) made = setIP(h.c_str(), p, t);
    else if (mode == 2) made = setSSL(h.c_str(), p, ca.c_str(), cert.c_str(), key.c_str(), t);
    if (made != 0) return -1;
  }
  if (connected) {
    if (checkConn() == 0) return 1;
  } else if (mode == 1) {
    if (!K_SetIP(&conn, host.c_str(), port)) return connectFailed();
  } else {
    if (!K_SetSSL(&conn, host.c_str(), port)) return connectFailed();
    if (!caFile.empty() && !K_SetSSL_CAfile(&conn, caFile.c_str())) return connectFailed();
    if (!certFile.empty() && !keyFile.empty() && !K_SetSSL_Files(&conn, keyFile.c_str(), certFile.c_str()))
      return connectFailed();
  }
  if (!K_Connect(&conn)) return connectFailed();
  connected = 1;
  if (onConnect) onConnect(this);
  return 0;
}

// The library's text kept, the handle destroyed; the settings stay for the
// next connect().
int KConn::connectFailed() {
  const char *why = K_ConnectionError(&conn);
  std::snprintf(error, sizeof error, "%s", why ? why : "");
  dropHandle();
  return -1;
}

// Transactions go first: each one deletes its library transaction through
// the handle, and none may outlive the connection it points to.
void KConn::dropHandle() {
  clearTrans();
  if (conn) K_DestroyConn(&conn);
  connected = 0;
}

int KConn::checkConn() { return K_Monitor(&conn) == 1 ? 0 : -1; }

void KConn::disconnect() {
  if (conn && connected) dropHandle();
}

void KConn::clearConn() {
  // A handle that never connected is destroyed too, not left behind.
  if (conn) dropHandle();
  host.clear();
  caFile.clear();
  certFile.clear();
  keyFile.clear();
  mode = 0;
  connected = 0;
}

KTrans *KConn::newTrans(int transTimeout) {
  if (!conn) return nullptr;
  const unsigned long id = K_TransNew(&conn);
  entries.push_back({std::make_unique<KTrans>(&conn, id, ""), id});
  KTrans *trans = entries.back().trans.get();
  if (transTimeout > 0) trans->setParam("timeout", std::to_string(transTimeout).c_str());
  return trans;
}

void KConn::submitTrans() {
  // Only new transactions: one sent earlier would get its parameters again
  // and a complete one would be reported as sent.
  for (auto &e : entries) {
    if (e.trans->getStatus() != KTrans::TRANS_NEW) continue;
    for (kvs *p = e.trans->getParams()->next; p; p = p->next) K_TransKeyVal(&conn, e.id, p->key, p->value);
    K_TransSend(&conn, e.id);
    e.trans->updateStatus(KTrans::TRANS_SENT);
  }
  pending = 0;
  for (const auto &e : entries) pending += e.trans->getStatus() == KTrans::TRANS_SENT;
}

int KConn::monitorTrans() {
  if (pending == 0) return 0;
  if (K_Monitor(&conn) != 1) return -1;
  unsigned long *list = nullptr;
  const int count = K_CompleteAuthorizations(&conn, &list);
  complete = count;
  // The library lists them in queue order, which is the order of the entries.
  size_t next = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned long id = K_CompleteAuthorizations_index(list, count, i);
    while (next < entries.size() && entries[next].id != id) ++next;
    if (next < entries.size()) entries[next++].trans->updateStatus(KTrans::TRANS_COMPLETE);
    else updateTransStatus(id, KTrans::TRANS_COMPLETE);
  }
  pending = static_cast<int>(entries.size()) - complete;
  if (list) K_FreeCompleteAuthorizations(list, count);
  return 0;
}

int KConn::numTrans() { return monitorTrans() == 0 ? static_cast<int>(entries.size()) : -1; }

int KConn::numTransPending() { return monitorTrans() == 0 ? pending : -1; }

int KConn::numTransComplete() { return monitorTrans() == 0 ? complete : -1; }

int KConn::runTrans(void (*cb)()) {
  submitTrans();
  for (;;) {
    const int left = numTransPending();
    if (left == 0) return 0;
    if (left < 0) return -1;
    if (cb) cb();
    uwait(20000);
  }
}

void KConn::updateTransStatus(unsigned long id, KTrans::transStatuses status) {
  for (auto &e : entries) {
    if (e.id == id) {
      e.trans->updateStatus(status);
      return;
    }
  }
}

void KConn::removeTrans(KTrans *trans) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->trans.get() == trans) {
      entries.erase(it);
      return;
    }
  }
}

void KConn::removeTrans(unsigned long id) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->id == id) {
      entries.erase(it);
      return;
    }
  }
}

void KConn::clearTrans() {
  entries.clear();
  pending = 0;
  complete = 0;
}

int KConn::uwait(unsigned long microseconds) { return K_uwait(static_cast<long>(microseconds)); }
