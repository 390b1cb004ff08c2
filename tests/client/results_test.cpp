// Reading responses: codes, fields, keys, comma-delimited tables, deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "socket_pair_conn.h"

namespace {

// A transaction handle is the address of its _K_TRANS record, which is how the reply frame gets
// the matching id.
unsigned long answered(SocketPairConn &p, const std::string &body) {
  unsigned long t = p.sent_trans();
  p.reply(frame(reinterpret_cast<_K_TRANS *>(t)->id, body));
  return t;
}

}  // namespace

TEST(Results, CodesAndStatusTable) {
  struct Case {
    const char *body;
    int code, status;
  } cases[] = {
      {"code=SUCCESS", 1, 1}, {"code=FAIL", 0, 0},    {"code=AUTH", 2, 1},   {"code=auth", 3, 0},
      {"code=DENY", 3, 0},    {"code=TIMEOUT", 9, 0}, {"code=ODD", 3, 0},    {"other=1", -1, 1},
      {"a,b\r\n1,2\r\n", 1, 1},
  };
  SocketPairConn p;
  for (const auto &c : cases) {
    unsigned long t = answered(p, c.body);
    EXPECT_EQ(K_ReturnCode(&p.conn, t), c.code) << c.body;
    EXPECT_EQ(K_ReturnStatus(&p.conn, t), c.status) << c.body;
    K_DeleteTrans(&p.conn, t);
  }
  unsigned long waiting = p.sent_trans();
  // A transaction still waiting for its answer has status -1.
  EXPECT_EQ(K_ReturnStatus(&p.conn, waiting), -1);
  EXPECT_STREQ(K_TEXT_Code(4), "CALL PROCESSOR");
  EXPECT_STREQ(K_TEXT_Code(-1), "ERROR");
  // A code outside the table reads as UNKNOWN.
  EXPECT_STREQ(K_TEXT_Code(42), "UNKNOWN");
  EXPECT_STREQ(K_TEXT_AVS(3), "ZIP FAILED");
  EXPECT_STREQ(K_TEXT_CV(2), "STREET FAILED");
}

TEST(Results, FieldsKeysAndBinary) {
  SocketPairConn p;
  unsigned long t = answered(p, "verbiage=APPROVED\r\nauth=A1\r\nttid=4294967296123\r\nbatch=17\r\n"
                                 "cv=GOOD\r\navs=ZIP\r\nblob=AAEC/w==\r\n");
  EXPECT_STREQ(K_TransactionText(&p.conn, t), "APPROVED");
  EXPECT_STREQ(K_TransactionAuth(&p.conn, t), "A1");
  // The ttid is wider than 32 bits, so it is read as a 64-bit number.
  EXPECT_EQ(K_TransactionID(&p.conn, t), 4294967296123LL);
  EXPECT_EQ(K_TransactionBatch(&p.conn, t), 17);
  // A field missing from the answer reads as -1.
  EXPECT_EQ(K_TransactionItem(&p.conn, t), -1);
  EXPECT_EQ(K_TransactionCV(&p.conn, t), 1);
  EXPECT_EQ(K_TransactionAVS(&p.conn, t), 3);
  int len = -1;
  // Key lookup ignores case, so BLOB finds blob.
  unsigned char *bin = K_ResponseBinaryParam(&p.conn, t, "BLOB", &len);
  ASSERT_EQ(len, 4);
  EXPECT_EQ(std::memcmp(bin, "\x00\x01\x02\xff", 4), 0);
  K_FreeBinaryCell(bin);
  EXPECT_EQ(K_ResponseBinaryParam(&p.conn, t, "absent", &len), nullptr);
  // A missing key gives null and sets the length to 0.
  EXPECT_EQ(len, 0);

  int n = 0;
  char **keys = K_ResponseKeys(&p.conn, t, &n);
  ASSERT_EQ(n, 7);
  // Keys come back in the order they were received, so index 2 is ttid and index 7 is past the
  // end.
  EXPECT_STREQ(K_ResponseKeys_index(keys, n, 2), "ttid");
  EXPECT_EQ(K_ResponseKeys_index(keys, n, 7), nullptr);
  K_FreeResponseKeys(keys, n);

  unsigned long *list = nullptr;
  EXPECT_EQ(K_CompleteAuthorizations(&p.conn, &list), 1);
  EXPECT_EQ(K_CompleteAuthorizations_index(list, 1, 0), t);
  // An index past the count gives 0.
  EXPECT_EQ(K_CompleteAuthorizations_index(list, 1, 1), 0u);
  EXPECT_EQ(K_FreeCompleteAuthorizations(list, 1), 1);
}

TEST(Results, CompleteAuthorizationsWithNoneAnswered) {
  SocketPairConn p;
  p.sent_trans();
  // A non-null marker shows that the list is left untouched when nothing is complete.
  unsigned long *list = reinterpret_cast<unsigned long *>(1);
  EXPECT_EQ(K_CompleteAuthorizations(&p.conn, &list), 0);
  EXPECT_EQ(list, reinterpret_cast<unsigned long *>(1));
  // A null list cannot be freed, so the call returns 0.
  EXPECT_EQ(K_FreeCompleteAuthorizations(nullptr, 1), 0);
}

TEST(Results, CsvTable) {
  struct Case {
    const char *text;
    int ok, rows, columns;
    std::vector<std::vector<const char *>> cells;  // data rows
  } cases[] = {
      {"h1,h2\r\n\r\n1,2\r\n3,4\r\n", 1, 2, 2, {{"1", "2"}, {"3", "4"}}},
      {"h1,h2\n1,2\n3,4", 1, 2, 2, {{"1", "2"}, {"3", "4"}}},
      {"a,b,c\r\n1,2\r\n1,2,3,4\r\n", 1, 2, 3, {{"1", "2", nullptr}, {"1", "2", "3"}}},
      {"a,b\r\n\"x,y\",\"two\r\nlines\"\r\n\"say \"\"hi\"\"\",z\r\n", 1, 2, 2,
       {{"x,y", "two\r\nlines"}, {"say \"hi\"", "z"}}},
      {"a,b\r\n\"open,1\r\n", 0, 0, 0, {}},
      {"just a header", 1, 0, 1, {}},
  };
  for (const auto &c : cases) {
    SocketPairConn p;
    unsigned long t = answered(p, c.text);
    ASSERT_EQ(K_IsCommaDelimited(&p.conn, t), 1) << c.text;
    ASSERT_EQ(K_ParseCommaDelimited(&p.conn, t), c.ok) << c.text;
    EXPECT_EQ(K_NumRows(&p.conn, t), c.rows) << c.text;
    EXPECT_EQ(K_NumColumns(&p.conn, t), c.columns) << c.text;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.columns; ++col) {
        // The arguments are column first, then row.
        const char *got = K_GetCellByNum(&p.conn, t, col, r);
        const char *want = c.cells[static_cast<size_t>(r)][static_cast<size_t>(col)];
        if (want) EXPECT_STREQ(got, want) << c.text;
        else EXPECT_EQ(got, nullptr) << c.text;
      }
    // A row index equal to the row count is past the end and gives null.
    EXPECT_EQ(K_GetCellByNum(&p.conn, t, 0, c.rows), nullptr);
  }
}

TEST(Results, CsvByNameAndSecondParse) {
  SocketPairConn p;
  unsigned long t = answered(p, "Name,Data\r\nalpha,AAEC\r\n");
  ASSERT_EQ(K_ParseCommaDelimited(&p.conn, t), 1);
  EXPECT_STREQ(K_GetHeader(&p.conn, t, 1), "Data");
  EXPECT_EQ(K_GetHeader(&p.conn, t, 2), nullptr);
  // Header names match without regard to case.
  EXPECT_STREQ(K_GetCell(&p.conn, t, "nAmE", 0), "alpha");
  EXPECT_EQ(K_GetCell(&p.conn, t, "none", 0), nullptr);
  EXPECT_EQ(K_GetCell(&p.conn, t, "name", 1), nullptr);
  int len = 0;
  unsigned char *bin = K_GetBinaryCell(&p.conn, t, "data", 0, &len);
  // The four base64 characters of the cell give 3 bytes.
  EXPECT_EQ(len, 3);
  K_FreeBinaryCell(bin);
  // The text is split in place: a second parse sees the first header cell
  // only, and the first table is released (ASan checks the leak).
  EXPECT_STREQ(K_GetCommaDelimited(&p.conn, t), "Name");
  ASSERT_EQ(K_ParseCommaDelimited(&p.conn, t), 1);
  EXPECT_EQ(K_NumRows(&p.conn, t), 0);
  EXPECT_EQ(K_NumColumns(&p.conn, t), 1);
}

TEST(Results, DeleteLowersQueueCountEvenWhenNeverSent) {
  SocketPairConn p;
  unsigned long a = K_TransNew(&p.conn);
  unsigned long b = p.sent_trans();
  EXPECT_EQ(K_TransInQueue(&p.conn), 1);
  // Deleting the never-sent a drops the count from 1 to 0, while b stays at the head of the queue.
  EXPECT_EQ(K_DeleteTrans(&p.conn, a), 1);
  EXPECT_EQ(K_TransInQueue(&p.conn), 0);
  EXPECT_EQ(p.conn->queue, reinterpret_cast<_K_TRANS *>(b));
  // With identifier checking on, a handle not found in the queue, such as the deleted a or 12345,
  // is rejected.
  K_ValidateIdentifier(&p.conn, 1);
  EXPECT_EQ(K_DeleteTrans(&p.conn, a), 0);  // no longer in the queue
  EXPECT_EQ(K_CheckStatus(&p.conn, 12345), 0);
  EXPECT_EQ(K_DeleteTrans(&p.conn, b), 1);
  EXPECT_EQ(p.conn->queue, nullptr);
}
