// The response of a complete transaction, read as key/value pairs or as a
// comma-delimited table. Texts that a lookup cannot find come back as "".
#include "client_objects.hpp"
#include "platform/c_text.h"

namespace {

const char *or_empty(const char *s) { return s ? s : ""; }

// The library's key list for one transaction, freed on scope exit.
class ResponseKeys {
 public:
  // count_ is declared before keys_, so its 0 is set first and the library then writes the real
  // count through &count_; the reverse order would wipe that count.
  ResponseKeys(_K_CONN **conn, unsigned long id) : keys_(K_ResponseKeys(conn, id, &count_)) {}
  ~ResponseKeys() {
    if (keys_) K_FreeResponseKeys(keys_, count_);
  }
  // Copies are refused: two owners would free the same key list twice.
  ResponseKeys(const ResponseKeys &) = delete;
  ResponseKeys &operator=(const ResponseKeys &) = delete;
  // With no list from the library the count is 0, whatever count_ holds.
  int count() const { return keys_ ? count_ : 0; }
  const char *at(int i) const { return i >= 0 && i < count() ? keys_[i] : nullptr; }

 private:
  int count_ = 0;
  char **keys_;
};

}  // namespace

KResult::KResult(_K_CONN **conn, unsigned long id) : conn(conn), id(id) {
  if (!K_IsCommaDelimited(conn, id)) return;
  // Copied first: parsing splits the library's text in place.
  csvText.reset(korvane::malloc_copy(or_empty(K_GetCommaDelimited(conn, id))));
  csv = 1;
  K_ParseCommaDelimited(conn, id);
}

// Once a result exists, KTrans's destructor skips K_DeleteTrans, so the library's transaction is
// deleted here.
KResult::~KResult() { K_DeleteTrans(conn, id); }

const char *KResult::csvGetText() const { return csv && csvText ? csvText.get() : ""; }

int KResult::numParams() { return ResponseKeys(conn, id).count(); }

// The key list is freed when keys leaves scope, so the name is returned as a malloc'd copy the
// caller must free; NULL for an index out of range.
char *KResult::getKey(int i) {
  ResponseKeys keys(conn, id);
  const char *key = keys.at(i);
  return key ? korvane::malloc_copy(key) : nullptr;
}

const char *KResult::getParam(const char *key) { return or_empty(K_ResponseParam(conn, id, key)); }

// *key follows getKey's copy rule; an index out of range leaves *key NULL and gives "".
const char *KResult::getParam(int i, char **key) {
  if (key) *key = nullptr;
  ResponseKeys keys(conn, id);
  const char *name = keys.at(i);
  if (!name) return "";
  if (key) *key = korvane::malloc_copy(name);
  return getParam(name);
}

int KResult::csvNumRows() { return K_NumRows(conn, id); }

int KResult::csvNumCols() { return K_NumColumns(conn, id); }

const char *KResult::csvGetHeader(long col) {
  if (!csv || col < 0 || col >= K_NumColumns(conn, id)) return "";
  return or_empty(K_GetHeader(conn, id, static_cast<int>(col)));
}

const char *KResult::csvGetCell(long row, long col) {
  if (!csv || row < 0 || col < 0 || row >= K_NumRows(conn, id) || col >= K_NumColumns(conn, id)) return "";
  // The library takes the column before the row, the reverse of this method's order.
  return or_empty(K_GetCellByNum(conn, id, static_cast<int>(col), static_cast<int>(row)));
}

const char *KResult::csvGetCell(long row, const char *column) {
  // Rows above INT32_MAX are refused so the narrowing cast cannot wrap.
  if (!csv || !column || !*column || row < 0 || row > INT32_MAX) return "";
  return or_empty(K_GetCell(conn, id, column, static_cast<int>(row)));
}
