// Key numbers, keyword tables and the ready-made requests.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "socket_pair_conn.h"

namespace {

// Serialises transaction t with K_SendTransaction and returns the body; a null result gives an
// empty string, and the block is released with K_free.
std::string body_of(K_CONN *conn, unsigned long t) {
  uint32_t n = 0;
  char *b = K_SendTransaction(conn, t, &n);
  std::string s(b ? b : "", n);
  K_free(b);
  return s;
}

// Copies a library-allocated string and frees it; the card and mode keyword calls return such
// blocks.
std::string owned(char *block) {
  std::string s = block;
  K_free(block);
  return s;
}

}  // namespace

TEST(Keywords, Tables) {
  // Type numbers are sparse: 21 and 0 have no name.
  EXPECT_STREQ(K_GetTypeString(1), "SALE");
  EXPECT_STREQ(K_GetTypeString(5), "FORCE");
  EXPECT_STREQ(K_GetTypeString(20), "IVRRESP");
  EXPECT_STREQ(K_GetTypeString(50), "ADMIN");
  EXPECT_STREQ(K_GetTypeString(200), "CHKPWD");
  EXPECT_EQ(K_GetTypeString(21), nullptr);
  EXPECT_EQ(K_GetTypeString(0), nullptr);
  EXPECT_STREQ(K_GetAdminTypeString(13), "CLOSEBATCH");
  EXPECT_EQ(K_GetAdminTypeString(14), nullptr);
  EXPECT_STREQ(K_GetEngineAdminTypeString(1001), "CHNGPWD");
  EXPECT_STREQ(K_GetEngineAdminTypeString(1014), "GETSUBACCTS");
  EXPECT_EQ(K_GetEngineAdminTypeString(1015), nullptr);
  // User argument numbers run from 2000 to 2041.
  EXPECT_STREQ(K_GetUserArgString(2000), "PROC");
  EXPECT_STREQ(K_GetUserArgString(2018), "SUB");
  EXPECT_STREQ(K_GetUserArgString(2041), "DIVNUM");
  EXPECT_EQ(K_GetUserArgString(2042), nullptr);
  EXPECT_STREQ(K_GetExchargesArgString(11), "1WAY");
  EXPECT_STREQ(K_GetPriorityString(3), "LOW");

  struct Bits {
    int bits;
    const char *cards, *mode;
  } bits[] = {
      {0, "", ""},           {1, "ALL", "BOTH"},          {2, "+VISA", "+AUTH"},
      {4, "+MC", "+SETTLE"}, {6, "+VISA+MC", "+AUTH+SETTLE"}, {10, "+VISA+AMEX", "BOTH"},
      {160, "+DC+JCB", "BOTH"}, {1024, "ALL", "BOTH"},    {0x3FE, "+VISA+MC+AMEX+DISC+DC+JCB+CB+GIFT+OTHER", "BOTH"},
  };
  // Values 1 and 1024 both mean all cards and both modes; other card bits add one name each, so
  // 160 = 32 + 128 gives +DC+JCB, and 0x3FE sets every bit from 2 to 512 and lists all nine.
  for (const auto &b : bits) {
    EXPECT_EQ(owned(K_GetCardTypesString(b.bits)), b.cards) << b.bits;
    EXPECT_EQ(owned(K_GetModeString(b.bits)), b.mode) << b.bits;
  }
}

TEST(TransParam, ValuesByKeyNumber) {
  SocketPairConn p;
  unsigned long t = K_TransNew(&p.conn);
  // Key 1 takes a type number and writes its name; 21 has none, so action is written empty.
  EXPECT_EQ(K_TransParam(&p.conn, t, 1, 1001), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 1, 5), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 1, 21), 1);
  // Amounts print with two decimals: 12.345 becomes 12.35.
  EXPECT_EQ(K_TransParam(&p.conn, t, 14, 12.345), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 15, 77L), 1);
  // Key 16 writes its value under both sid and ttid; the custom TTID pair below likewise adds sid,
  // next to TTID spelled as given.
  EXPECT_EQ(K_TransParam(&p.conn, t, 16, 9876LL), 1);
  // Key 35 with 7 writes inquiry=yes.
  EXPECT_EQ(K_TransParam(&p.conn, t, 35, 7), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 26, "custom", "v"), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 26, "TTID", "5"), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 2018, 3), 1);
  // Key 2019 takes card bits: 6 gives +VISA+MC.
  EXPECT_EQ(K_TransParam(&p.conn, t, 2019, 6), 1);
  EXPECT_EQ(K_TransParam(&p.conn, t, 2003, "IND"), 1);
  // A null string writes the key with an empty value.
  EXPECT_EQ(K_TransParam(&p.conn, t, 2, static_cast<const char *>(nullptr)), 1);
  std::string long_value(2000, 'x');
  // A 2000-character value is cut to 1023 characters.
  EXPECT_EQ(K_TransParam(&p.conn, t, 10, long_value.c_str()), 1);
  // Numbers outside every table return 0 and add nothing to the body.
  for (int bad : {0, 49, 1999, 2042, -1}) EXPECT_EQ(K_TransParam(&p.conn, t, bad, 1), 0) << bad;
  EXPECT_EQ(body_of(&p.conn, t),
            "action=CHNGPWD\r\naction=FORCE\r\naction=\r\namount=12.35\r\nptrannum=77\r\nsid=9876\r\nttid=9876\r\n"
            "inquiry=yes\r\ncustom=v\r\nsid=5\r\nTTID=5\r\nSUB=3\r\nCARDTYPES=+VISA+MC\r\nINDCODE=IND\r\nusername=\r\n"
            "comments=" + std::string(1023, 'x') + "\r\n");
  K_TransSend(&p.conn, t);
  // Once sent, the transaction accepts no more parameters.
  EXPECT_EQ(K_TransParam(&p.conn, t, 2, "late"), 0);
}

TEST(TransParam, UserParamReadsTheResponse) {
  SocketPairConn p;
  unsigned long t = p.sent_trans();
  p.reply(frame(0, "MERCHID=M42\r\n"));
  // 2004 reads MERCHID from the reply; 1999 is not a user argument, so the answer is null.
  EXPECT_STREQ(K_GetUserParam(&p.conn, t, 2004), "M42");
  EXPECT_EQ(K_GetUserParam(&p.conn, t, 1999), nullptr);
}

TEST(Builders, BodiesOnTheWire) {
  SocketPairConn p;
  K_CONN *c = &p.conn;
  struct Case {
    long handle;
    const char *body;
  } cases[] = {
      {K_Chngpwd(c, "adm", "new"), "action=CHNGPWD\r\nusername=FPZSMVVNW\r\npassword=adm\r\npwd=new\r\n"},
      {K_ListUsers(c, "adm"), "action=LISTUSERS\r\nusername=FPZSMVVNW\r\npassword=adm\r\n"},
      {K_Export(c, "adm", ""), "action=EXPORT\r\nusername=FPZSMVVNW\r\npassword=adm\r\n"},
      {K_Chkpwd(c, "u", "p"), "action=CHKPWD\r\nusername=u\r\npassword=p\r\n"},
      {K_Settle(c, "u", "p", nullptr), "action=SETTLE\r\nusername=u\r\npassword=p\r\nbatch=all\r\n"},
      {K_Bt(c, "u", "p"), "action=ADMIN\r\nadmin=BT\r\nusername=u\r\npassword=p\r\n"},
      {K_Rs(c, "u", "p", "S1"), "action=ADMIN\r\nadmin=RS\r\nusername=u\r\npassword=p\r\nstationid=S1\r\n"},
      {K_Qc(c, "u", "p", "C", nullptr, "", -1.0), "action=ADMIN\r\nadmin=QC\r\nusername=u\r\npassword=p\r\nclerkid=C\r\n"},
      {K_Gl(c, "u", "p", 1, "4111", "B7", nullptr, nullptr, nullptr, 0.0, "0101", "0202"),
       "action=ADMIN\r\nadmin=GL\r\nusername=u\r\npassword=p\r\ntype=SALE\r\nacct=4111\r\nbatch=B7\r\n"
       "bdate=0101\r\nedate=0202\r\namount=0.00\r\n"},
      {K_Sale(c, "u", "p", nullptr, "4111", "1225", 10.5, "Main St, 1", "12345", "999", nullptr, nullptr, nullptr, 3),
       "action=SALE\r\nusername=u\r\npassword=p\r\naccount=4111\r\nexpdate=1225\r\nstreet=\"Main St, 1\"\r\n"
       "zip=12345\r\ncvv2=999\r\namount=10.50\r\nptrannum=3\r\n"},
      {K_Force(c, "u", "p", "TRK", nullptr, nullptr, 1.0, "AP1", nullptr, nullptr, nullptr, -1),
       "action=FORCE\r\nusername=u\r\npassword=p\r\ntrackdata=TRK\r\namount=1.00\r\napprcode=AP1\r\n"},
      {K_PreAuthCompletion(c, "u", "p", 2.0, 555, 9),
       "action=FORCE\r\nusername=u\r\npassword=p\r\namount=2.00\r\nsid=555\r\nttid=555\r\n"},
      {K_Void(c, "u", "p", 0, 5), "action=VOID\r\nusername=u\r\npassword=p\r\nptrannum=5\r\n"},
      {K_Ping(c), "PING\r\n"},
  };
  // Each builder returns its new transaction's handle or -1; a null batch settles all, a value
  // with a comma is quoted, null or empty optional fields and negative counters are left out, GL
  // still prints amount 0.00, and a pre-auth completion writes its id under sid and ttid.
  for (const auto &cs : cases) {
    ASSERT_NE(cs.handle, -1) << cs.body;
    EXPECT_EQ(body_of(c, static_cast<unsigned long>(cs.handle)), cs.body);
  }
}

TEST(Builders, MissingArgumentsCreateNothing) {
  SocketPairConn p;
  K_CONN *c = &p.conn;
  // A sale with an account needs an expiry date, and one with track data needs a nonzero amount;
  // each refusal returns -1.
  EXPECT_EQ(K_Sale(c, "u", "p", nullptr, "4111", nullptr, 1.0, 0, 0, 0, 0, 0, 0, -1), -1);
  EXPECT_EQ(K_Sale(c, "u", "p", "TRK", nullptr, nullptr, 0.0, 0, 0, 0, 0, 0, 0, -1), -1);
  EXPECT_EQ(K_Void(c, "u", "p", -1, -1), -1);
  EXPECT_EQ(K_PreAuthCompletion(c, "u", "p", 0.0, 5, -1), -1);
  EXPECT_EQ(K_Chngpwd(c, "adm", nullptr), -1);
  EXPECT_EQ(K_Rs(c, "u", "p", nullptr), -1);
  EXPECT_EQ(K_Chkpwd(c, nullptr, "p"), -1);
  // created_count shows that no refused call allocated a transaction on the way.
  EXPECT_EQ(p.conn->created_count, 0);
}

// A pair refused for a frame byte must not leave a request that goes out
// without it (a settlement without its batch settles every batch).
TEST(Builders, RefusedPairSendsNothing) {
  SocketPairConn p;
  K_CONN *c = &p.conn;
  // Each refused call must leave the queue empty and put no bytes on the socket.
  EXPECT_EQ(K_Settle(c, "u", "p", "B1\x1c" "9"), -1);
  EXPECT_EQ(K_Chngpwd(c, "adm", "new\x03"), -1);
  EXPECT_EQ(K_Sale(c, "u", "p\x02", "TRK", nullptr, nullptr, 1.0, 0, 0, 0, 0, 0, 0, -1), -1);
  EXPECT_EQ(K_TransInQueue(c), 0);
  EXPECT_EQ(p.sent(), "");
}

TEST(Keywords, AnyNumberIsSafeToAsk) {
  // INT_MIN, INT_MIN + 1, -1 and INT_MAX lie outside every table and must all return null.
  for (int n : {INT_MIN, INT_MIN + 1, -1, INT_MAX}) {
    EXPECT_EQ(K_GetEngineAdminTypeString(n), nullptr) << n;
    EXPECT_EQ(K_GetUserArgString(n), nullptr) << n;
    EXPECT_EQ(K_GetTypeString(n), nullptr) << n;
  }
}
