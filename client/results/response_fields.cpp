// Response pairs by key, the usual payment fields and their texts.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "client/conn/conn_internal.h"

using namespace korvane::client;

namespace {

// A text and the code it maps to, used by lookup.
struct Word {
  const char *text;
  int value;
};

// Exact, case-sensitive linear match: "AUTH" in kCodes gives 2, while "auth" falls through to
// otherwise.
int lookup(const char *text, const Word *table, size_t n, int otherwise) {
  for (size_t i = 0; i < n; ++i)
    if (!std::strcmp(text, table[i].text)) return table[i].value;
  return otherwise;
}

// The values match the cases of K_TEXT_Code.
const Word kCodes[] = {{"SUCCESS", 1}, {"FAIL", 0},  {"AUTH", 2},  {"DENY", 3},  {"CALL", 4},
                       {"DUPL", 5},    {"PKUP", 6},  {"RETRY", 7}, {"SETUP", 8}, {"TIMEOUT", 9}};
const Word kCv[] = {{"GOOD", 1}, {"BAD", 0}};
// The values match the cases of K_TEXT_AVS; kCv uses the same 0/1 meanings, so K_TEXT_CV reuses
// those texts.
const Word kAvs[] = {{"GOOD", 1}, {"BAD", 0}, {"STREET", 2}, {"ZIP", 3}};

}  // namespace

extern "C" {

// Keys match case-insensitively, and with duplicate keys the first pair wins. The pointer refers
// into the transaction's own response pairs, which free_trans releases when K_DeleteTrans runs.
const char *K_ResponseParam(K_CONN *conn, unsigned long handle, const char *key) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t || !key) return nullptr;
  ConnLock lock(*conn);
  for (int32_t i = 0; i < t->resp_count; ++i)
    if (!strcasecmp(t->resp[i].key, key)) return t->resp[i].value;
  return nullptr;
}

// Each key is a strdup'd copy owned by the caller, who releases it with K_FreeResponseKeys. *count
// is zeroed first, so a failure reports no keys.
char **K_ResponseKeys(K_CONN *conn, unsigned long handle, int *count) {
  if (count) *count = 0;
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return nullptr;
  ConnLock lock(*conn);
  auto **keys = static_cast<char **>(std::malloc(sizeof(char *) * (static_cast<size_t>(t->resp_count) + 1)));
  if (!keys) return nullptr;
  for (int32_t i = 0; i < t->resp_count; ++i) keys[i] = strdup(t->resp[i].key);
  if (count) *count = t->resp_count;
  return keys;
}

const char *K_ResponseKeys_index(char **keys, int count, int index) {
  if (!keys || index < 0 || index >= count) return nullptr;
  return keys[index];
}

// Frees the first count strings and then the array; always returns 1.
int K_FreeResponseKeys(char **keys, int count) {
  if (keys) {
    for (int i = 0; i < count; ++i) std::free(keys[i]);
    std::free(keys);
  }
  return 1;
}

const char *K_TransactionText(K_CONN *conn, unsigned long handle) {
  return K_ResponseParam(conn, handle, "verbiage");
}

const char *K_TransactionAuth(K_CONN *conn, unsigned long handle) {
  return K_ResponseParam(conn, handle, "auth");
}

// strtoll reads leading digits: "123abc" gives 123, text without digits gives 0, and a missing
// field gives -1.
long long K_TransactionID(K_CONN *conn, unsigned long handle) {
  const char *v = K_ResponseParam(conn, handle, "ttid");
  return v ? std::strtoll(v, nullptr, 10) : -1;
}

long K_TransactionBatch(K_CONN *conn, unsigned long handle) {
  const char *v = K_ResponseParam(conn, handle, "batch");
  return v ? std::strtol(v, nullptr, 10) : -1;
}

long K_TransactionItem(K_CONN *conn, unsigned long handle) {
  const char *v = K_ResponseParam(conn, handle, "item");
  return v ? std::strtol(v, nullptr, 10) : -1;
}

// Gives -1 both for a missing field and for a word not in the table.
int K_TransactionCV(K_CONN *conn, unsigned long handle) {
  const char *v = K_ResponseParam(conn, handle, "cv");
  return v ? lookup(v, kCv, std::size(kCv), -1) : -1;
}

int K_TransactionAVS(K_CONN *conn, unsigned long handle) {
  const char *v = K_ResponseParam(conn, handle, "avs");
  return v ? lookup(v, kAvs, std::size(kAvs), -1) : -1;
}

// A body that was not key/value text (is_csv) counts as success (1) without any pairs being read.
// A code word not in the table maps to 3 (DENY), and a missing code field gives -1.
int K_ReturnCode(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  if (t->is_csv) return 1;
  const char *v = K_ResponseParam(conn, handle, "code");
  return v ? lookup(v, kCodes, std::size(kCodes), 3) : -1;
}

// Only answered transactions (status 2) have a status; others give -1. SUCCESS, AUTH and a missing
// code (-1) count as 1, and every other code counts as 0; for example "code=DUPL" gives 5 and so
// 0.
int K_ReturnStatus(K_CONN *conn, unsigned long handle) {
  _K_TRANS *t = checked_trans(conn, handle);
  if (!t) return 0;
  if (t->status != 2) return -1;
  int code = K_ReturnCode(conn, handle);
  return (code == 2 || code == 1 || code == -1) ? 1 : 0;
}

// Covers every value K_ReturnCode can return, including -1.
const char *K_TEXT_Code(int code) {
  switch (code) {
    case -1: return "ERROR";
    case 0: return "FAIL";
    case 1: return "SUCCESS";
    case 2: return "AUTH";
    case 3: return "DENY";
    case 4: return "CALL PROCESSOR";
    case 5: return "DUPLICATE TRANS";
    case 6: return "PICKUP CARD";
    case 7: return "RETRY";
    case 8: return "SETUP";
    case 9: return "TIMEOUT";
    default: return "UNKNOWN";
  }
}

const char *K_TEXT_AVS(int code) {
  switch (code) {
    case 1: return "GOOD";
    case 0: return "BAD";
    case 2: return "STREET FAILED";
    case 3: return "ZIP FAILED";
    default: return "UNKNOWN";
  }
}

// CV codes 0 and 1 share the AVS texts "BAD" and "GOOD".
const char *K_TEXT_CV(int code) { return K_TEXT_AVS(code); }

}  // extern "C"
