// Every iK_ forwarder answers what its K_ namesake answers for the same
// arguments, on a live connection to the payment-server test peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "installer_exports.h"
#include "payment_peer.h"
#include "tests/client/peer_fixture.h"

namespace {

// Turns null into a visible marker, so no std::string is ever built from a null pointer.
std::string text(const char *s) { return s ? s : "(null)"; }

TEST_F(PeerTest, ForwardersAnswerAsTheirNamesakes) {
  korvane::peer::Script s;
  // A request whose second pair has the value "table" gets comma-delimited rows: a header, a
  // quoted cell holding a comma and an empty blob cell. Any other request gets key/value lines. On
  // the table transaction that second pair is the "kind" key set below.
  s.respond = [](const korvane::peer::Request &r) -> std::string {
    if (r.pairs.size() > 1 && r.pairs[1].second == "table")
      return "id,name,blob\r\n1,one,AAEC\r\n2,\"t,wo\",\r\n";
    return "code=AUTH\r\nverbiage=fine\r\nblob=AAEC\r\n";
  };
  start(false, s);
  K_CONN c = nullptr;
  iK_InitConn(&c);
  iK_MaxConnTimeout(&c, 3);
  EXPECT_EQ(c->max_conn_time, 3);
  iK_VerifySSLCert(&c, 0);
  iK_VerifyConnection(&c, 1);
  // Both names are called on the same handle, so the second call sees state left by the first;
  // only the equal return values are checked.
  EXPECT_EQ(iK_SetTimeout(&c, 0), K_SetTimeout(&c, 0));
  EXPECT_EQ(iK_SetBlocking(&c, 0), K_SetBlocking(&c, 0));
  EXPECT_EQ(iK_SetSSL_CAfile(&c, ""), K_SetSSL_CAfile(&c, ""));
  EXPECT_EQ(iK_SetSSL_Files(&c, nullptr, nullptr), K_SetSSL_Files(&c, nullptr, nullptr));
  EXPECT_EQ(iK_SetSSL(&c, "", 1), K_SetSSL(&c, "", 1));
  // The SetSSL calls above passed an empty host, which leaves this error text on the connection.
  EXPECT_EQ(text(iK_ConnectionError(&c)), "Invalid Host Name");
  EXPECT_EQ(iK_SetIP(&c, "127.0.0.1", 0), K_SetIP(&c, "127.0.0.1", 0));
  // The real peer port replaces the earlier settings and must succeed before Connect.
  ASSERT_EQ(iK_SetIP(&c, "127.0.0.1", peer_->port()), 1);
  ASSERT_EQ(iK_Connect(&c), 1) << text(iK_ConnectionError(&c));

  // Two transactions on one connection, identified by the numbers returned.
  unsigned long kv = iK_TransNew(&c), table = iK_TransNew(&c);
  const unsigned char bytes[] = {0, 1, 2};
  EXPECT_EQ(iK_TransKeyVal(&c, kv, "action", "sale"), 1);
  // Different keys are used so that both calls add a value to the same transaction.
  EXPECT_EQ(iK_TransBinaryKeyVal(&c, kv, "bin", bytes, 3), K_TransBinaryKeyVal(&c, kv, "bin2", bytes, 3));
  EXPECT_EQ(iK_TransKeyVal(&c, table, "action", "list"), 1);
  EXPECT_EQ(iK_TransKeyVal(&c, table, "kind", "table"), 1);
  EXPECT_EQ(iK_TransSend(&c, kv), 1);
  EXPECT_EQ(iK_TransSend(&c, kv), K_TransSend(&c, kv));  // both refuse a second send
  EXPECT_EQ(iK_TransSend(&c, table), 1);
  EXPECT_EQ(iK_CheckStatus(&c, kv), K_CheckStatus(&c, kv));
  // Monitor_ex drives the I/O until both answers are in; the 200-round bound makes a silent peer
  // fail the test instead of hanging it.
  for (int i = 0; i < 200 && iK_CompleteAuthorizations(&c, nullptr) < 2; ++i) {
    ASSERT_EQ(iK_Monitor_ex(&c, 10000), 1);
    ASSERT_EQ(iK_Monitor(&c), K_Monitor(&c));
  }
  EXPECT_EQ(iK_TransactionsSent(&c), K_TransactionsSent(&c));
  EXPECT_EQ(iK_TransInQueue(&c), K_TransInQueue(&c));

  unsigned long *done = nullptr;
  // The call hands back a caller-owned array of the two completed ids, which
  // FreeCompleteAuthorizations releases.
  ASSERT_EQ(iK_CompleteAuthorizations(&c, &done), 2);
  EXPECT_EQ(iK_CompleteAuthorizations_index(done, 2, 1), K_CompleteAuthorizations_index(done, 2, 1));
  EXPECT_EQ(iK_CompleteAuthorizations_index(done, 2, 0), kv);
  // Index 2 is past the end of a two-entry array, so 0 comes back.
  EXPECT_EQ(iK_CompleteAuthorizations_index(done, 2, 2), 0u);
  EXPECT_EQ(iK_FreeCompleteAuthorizations(nullptr, 2), 0);
  EXPECT_EQ(iK_FreeCompleteAuthorizations(done, 2), 1);

  // Key/value answer.
  EXPECT_EQ(iK_ReturnStatus(&c, kv), K_ReturnStatus(&c, kv));
  EXPECT_EQ(iK_ReturnStatus(&c, kv), 1);
  // Key lookup ignores letter case: "VERBIAGE" and "verbiage" find the same value.
  EXPECT_EQ(iK_ResponseParam(&c, kv, "VERBIAGE"), K_ResponseParam(&c, kv, "verbiage"));
  int n = 0, m = 0;
  char **keys = iK_ResponseKeys(&c, kv, &n);
  char **same = K_ResponseKeys(&c, kv, &m);
  ASSERT_EQ(n, m);
  // The key/value answer holds three keys: code, verbiage and blob.
  ASSERT_EQ(n, 3);
  for (int i = 0; i < n; ++i) EXPECT_STREQ(iK_ResponseKeys_index(keys, n, i), K_ResponseKeys_index(same, m, i));
  // An index equal to the count is out of range and gives null.
  EXPECT_EQ(iK_ResponseKeys_index(keys, n, n), nullptr);
  EXPECT_EQ(iK_FreeResponseKeys(keys, n), 1);
  K_FreeResponseKeys(same, m);
  int len = 0;
  // The base64 value is decoded into a new buffer of len bytes, which must equal bytes and be
  // released with iK_FreeBinaryCell.
  unsigned char *blob = iK_ResponseBinaryParam(&c, kv, "blob", &len);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::memcmp(blob, bytes, 3), 0);
  iK_FreeBinaryCell(blob);
  EXPECT_EQ(iK_IsCommaDelimited(&c, kv), 0);

  // Table answer.
  EXPECT_EQ(iK_IsCommaDelimited(&c, table), 1);
  EXPECT_EQ(iK_GetCommaDelimited(&c, table), K_GetCommaDelimited(&c, table));
  // Parsing treats the first line as the header, which leaves two data rows.
  EXPECT_EQ(iK_ParseCommaDelimited(&c, table), 1);
  EXPECT_EQ(iK_NumRows(&c, table), 2);
  EXPECT_EQ(iK_NumColumns(&c, table), K_NumColumns(&c, table));
  EXPECT_EQ(text(iK_GetHeader(&c, table, 1)), "name");
  // Column names match in any letter case, and the quoted cell comes back without its quotes, its
  // comma kept.
  EXPECT_EQ(text(iK_GetCell(&c, table, "NAME", 1)), "t,wo");
  EXPECT_EQ(iK_GetCellByNum(&c, table, 0, 1), K_GetCellByNum(&c, table, 0, 1));
  // Rows count from 0, so row 2 lies past the last one and gives null.
  EXPECT_EQ(iK_GetCellByNum(&c, table, 0, 2), nullptr);
  len = 0;
  blob = iK_GetBinaryCell(&c, table, "blob", 0, &len);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(len, 3);
  iK_FreeBinaryCell(blob);

  // Deleting the table transaction leaves only kv in the queue.
  EXPECT_EQ(iK_DeleteTrans(&c, table), 1);
  EXPECT_EQ(iK_TransInQueue(&c), 1);
  EXPECT_EQ(iK_uwait(1000), 1);
  iK_DestroyConn(&c);
  // Destroying the connection also clears the caller's handle.
  EXPECT_EQ(c, nullptr);
}

}  // namespace
