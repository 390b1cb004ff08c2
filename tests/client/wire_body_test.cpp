// Requests as they go on the wire, responses as they are taken off it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "socket_pair_conn.h"

namespace fs = std::filesystem;

// Values with spaces, commas, quotes or line breaks are wrapped in quotes, with inner quotes
// doubled. Empty and null values both give "k=" with nothing after the sign.
TEST(WireRequest, QuotingTable) {
  struct Case {
    const char *value, *wire;
  } cases[] = {
      {"plain", "k=plain\r\n"},
      {"a b, c", "k=\"a b, c\"\r\n"},
      {"say \"hi\"", "k=\"say \"\"hi\"\"\"\r\n"},
      {"two\r\nlines", "k=\"two\r\nlines\"\r\n"},
      {"", "k=\r\n"},
      {nullptr, "k=\r\n"},
  };
  for (const auto &c : cases) {
    // A fresh connection per case restarts transaction ids, so every case's frame carries id 0.
    SocketPairConn p;
    unsigned long t = K_TransNew(&p.conn);
    ASSERT_EQ(K_TransKeyVal(&p.conn, t, "k", c.value), 1);
    ASSERT_EQ(K_TransSend(&p.conn, t), 1);
    EXPECT_EQ(p.sent(), frame(0, c.wire)) << (c.value ? c.value : "(null)");
  }
}

TEST(WireRequest, IdentifiersTimeoutPingAndEmptyBody) {
  SocketPairConn p;
  // A transaction takes the timeout set when it was created. a gets "timeout=30" as its first
  // line. b, the PING, drops every pair, its timeout included. c, made after -1, has no timeout
  // and an empty body.
  K_SetTimeout(&p.conn, 30);
  unsigned long a = K_TransNew(&p.conn);
  K_TransKeyVal(&p.conn, a, "x", "1");
  unsigned long b = K_TransNew(&p.conn);
  // An ACTION=PING pair turns the whole body into the bare word PING, so the "other" pair never
  // reaches the wire.
  K_TransKeyVal(&p.conn, b, "ACTION", "PING");
  K_TransKeyVal(&p.conn, b, "other", "dropped");
  K_SetTimeout(&p.conn, -1);
  unsigned long c = K_TransNew(&p.conn);
  EXPECT_EQ(K_TransSend(&p.conn, a), 1);
  EXPECT_EQ(K_TransSend(&p.conn, b), 1);
  EXPECT_EQ(K_TransSend(&p.conn, c), 1);
  // A second send of c returns 0 and adds no bytes, as the single empty frame in the next check
  // shows.
  EXPECT_EQ(K_TransSend(&p.conn, c), 0);  // never twice
  EXPECT_EQ(p.sent(), frame(0, "timeout=30\r\nx=1\r\n") + frame(1, "PING\r\n") + frame(2, ""));
  EXPECT_EQ(K_TransInQueue(&p.conn), 3);
  EXPECT_EQ(K_TransactionsSent(&p.conn), 1);
}

// STX, FS and ETX are refused in values, and also in keys, together with '=', CR and LF, because
// the frame and the key=value line use them as separators.
TEST(WireRequest, RefusesBytesThatCouldForgeAFrame) {
  SocketPairConn p;
  unsigned long t = K_TransNew(&p.conn);
  for (const char *v : {"a\x02", "a\x1c", "b\x03"}) EXPECT_EQ(K_TransKeyVal(&p.conn, t, "k", v), 0);
  for (const char *k : {"a=b", "a\r", "a\n", "\x02", "\x1c", "\x03"}) EXPECT_EQ(K_TransKeyVal(&p.conn, t, k, "v"), 0);
  // The ternary makes a null transaction fail the check instead of dereferencing it. Refused calls
  // must have added no parameter.
  EXPECT_EQ(t ? reinterpret_cast<_K_TRANS *>(t)->param_count : -1, 0);
  // CR LF, commas and quotes are accepted in a value, since quoting on the wire carries them.
  EXPECT_EQ(K_TransKeyVal(&p.conn, t, "ok", "line\r\nbreak, \"quoted\""), 1);
}

TEST(WireRequest, BinaryValueIsBase64WithoutLineBreaks) {
  SocketPairConn p;
  unsigned long t = K_TransNew(&p.conn);
  std::string bytes(100, '\xff');
  // A null buffer with a nonzero length is refused.
  EXPECT_EQ(K_TransBinaryKeyVal(&p.conn, t, "blob", nullptr, 3), 0);
  ASSERT_EQ(K_TransBinaryKeyVal(&p.conn, t, "blob", reinterpret_cast<const unsigned char *>(bytes.data()), 100), 1);
  std::string v = reinterpret_cast<_K_TRANS *>(t)->params[0].value;
  EXPECT_EQ(v.find_first_of("\r\n"), std::string::npos);
  // Base64 of 100 bytes is ceil(100/3) = 34 groups of 4, that is 136 characters, with padding and
  // no line breaks.
  EXPECT_EQ(v.size(), 136u);
}

// A request larger than the socket can take at once goes out in pieces over
// several steps; no step waits for the peer to read.
TEST(WireRequest, LargeRequestDrainsOverStepsWithoutBlocking) {
  SocketPairConn p;
  // A 4096-byte send buffer makes the 1 MiB value far larger than one write can take.
  int small = 4096;
  setsockopt(p.conn->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string value(1 << 20, 'v');
  unsigned long t = K_TransNew(&p.conn);
  K_TransKeyVal(&p.conn, t, "big", value.c_str());
  ASSERT_EQ(K_TransSend(&p.conn, t), 1);
  // K_Monitor returns after a partial write instead of blocking until the peer reads. The rest
  // waits in outbuf_len, and nothing counts as sent yet.
  ASSERT_EQ(K_Monitor(&p.conn), 1);  // returns with most of the request still pending
  EXPECT_GT(p.conn->outbuf_len, 0);
  EXPECT_EQ(K_TransactionsSent(&p.conn), 0);
  std::string got;
  char buf[65536];
  // Each round lets the client write once and drains the server end without blocking. The frame
  // adds 10 bytes to the value: STX, "0", FS, "big=", CR LF and ETX. The 100000-round cap stops
  // the loop if data stops flowing.
  for (int i = 0; i < 100000 && got.size() < value.size() + 10; ++i) {
    ASSERT_EQ(K_Monitor(&p.conn), 1);
    ssize_t n = recv(p.server, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, frame(0, "big=" + value + "\r\n"));
  // Only once the whole frame is out does the transaction count as sent.
  EXPECT_EQ(K_TransactionsSent(&p.conn), 1);
}

TEST(WireRequest, BlockingSendOnALinkThatIsDownFails) {
  SocketPairConn p;
  // The socket is still open, but with connected cleared a blocking send returns 0 instead of
  // writing.
  p.conn->connected = 0;
  K_SetBlocking(&p.conn, 1);
  EXPECT_EQ(K_TransSend(&p.conn, K_TransNew(&p.conn)), 0);
}

// Each body answers transaction 0, and status 2 marks it answered. A first line without '=', an
// empty first line, an empty body or a key of 26 characters makes the body a table, while 25
// characters still parses as a key. Quoted values lose their doubled quotes, text after the
// closing quote, and blanks before the opening one. A quote inside an unquoted value stays, and an
// unclosed quote takes the rest of the body.
TEST(WireResponse, BodyClassificationTable) {
  struct Case {
    std::string body;
    bool csv;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"code=SUCCESS\r\nverbiage=ok\r\n", false, {{"code", "SUCCESS"}, {"verbiage", "ok"}}},
      {"a=1\nb=2", false, {{"a", "1"}, {"b", "2"}}},
      {"=v\r\n", false, {{"", "v"}}},
      {"k=\"a, b\r\nc \"\"q\"\"\"\r\nn=1\r\n", false, {{"k", "a, b\r\nc \"q\""}, {"n", "1"}}},
      {"k=\"quoted\"junk\r\nn=2\r\n", false, {{"k", "quoted"}, {"n", "2"}}},
      {"k=  \"spaced\"\r\n", false, {{"k", "spaced"}}},
      {"k=ab\"cd\r\n", false, {{"k", "ab\"cd"}}},
      {"k=\"open", false, {{"k", "open"}}},
      {"name,amount\r\nx,1\r\n", true, {}},
      {"\r\nk=v", true, {}},
      {"", true, {}},
      {std::string(26, 'k') + "=v", true, {}},
      {std::string(25, 'k') + "=v", false, {{std::string(25, 'k'), "v"}}},
  };
  for (const auto &c : cases) {
    SocketPairConn p;
    unsigned long t = p.sent_trans();
    p.reply(frame(0, c.body));
    auto *tr = reinterpret_cast<_K_TRANS *>(t);
    ASSERT_EQ(tr->status, 2) << c.body;
    EXPECT_EQ(tr->is_csv, c.csv ? 1 : 0) << c.body;
    if (c.csv) {
      // A table body is kept whole as raw text and gives no pairs.
      EXPECT_STREQ(tr->raw, c.body.c_str());
      continue;
    }
    ASSERT_EQ(static_cast<size_t>(tr->resp_count), c.pairs.size()) << c.body;
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(tr->resp[i].key, c.pairs[i].first) << c.body;
      EXPECT_EQ(tr->resp[i].value, c.pairs[i].second) << c.body;
    }
  }
}

TEST(WireResponse, MergedSplitJunkAndUnknownFrames) {
  SocketPairConn p;
  unsigned long a = p.sent_trans(), b = p.sent_trans(), c = p.sent_trans(), d = p.sent_trans();
  // Both frames from one read reach their own transactions.
  p.reply(frame(0, "n=0") + frame(1, "n=1"));  // two frames in one read
  EXPECT_EQ(K_CheckStatus(&p.conn, a), 2);
  EXPECT_EQ(K_CheckStatus(&p.conn, b), 2);

  std::string f = frame(2, "n=2");
  // The first 3 bytes are STX, "2" and FS. Status stays 1 (sent, unanswered) until the rest
  // arrives.
  p.reply(f.substr(0, 3));
  EXPECT_EQ(K_CheckStatus(&p.conn, c), 1);
  p.reply(f.substr(3));
  EXPECT_EQ(K_CheckStatus(&p.conn, c), 2);

  // Junk, a frame without FS, answers for ids never sent or already answered:
  // all dropped, and the real answer behind them still arrives.
  std::string mess = "junk" + std::string("\x02" "77\x03") + frame(999, "n=x") + frame(0, "n=again") + frame(3, "n=3");
  p.reply(mess);
  // The error names only the first bad byte and the size of the whole read, yet parsing goes on
  // past the junk, the frame without FS, and the frames for ids 999 and 0.
  EXPECT_EQ(std::string(K_ConnectionError(&p.conn)), "byte 0 of " + std::to_string(mess.size()) + ", first character not STX");
  EXPECT_EQ(K_CheckStatus(&p.conn, d), 2);
  // d gets its answer, while transaction 0 keeps its first value "0" rather than "again". The key
  // lookup ignores case.
  EXPECT_STREQ(K_ResponseParam(&p.conn, d, "n"), "3");
  EXPECT_STREQ(K_ResponseParam(&p.conn, a, "N"), "0");
  // Nothing is left half-parsed in the input buffer.
  EXPECT_EQ(p.conn->inbuf_len, 0);

  unsigned long e = p.sent_trans();
  p.reply(frame(4, ""));
  EXPECT_EQ(K_CheckStatus(&p.conn, e), 2);
  // An empty body counts as comma-delimited, with empty text.
  EXPECT_EQ(K_IsCommaDelimited(&p.conn, e), 1);
  EXPECT_STREQ(K_GetCommaDelimited(&p.conn, e), "");
}

// Two stray bytes STX ETX are too short to be a frame: the next frame must
// still reach its own transaction, not the one whose id the stray bytes hide.
TEST(WireResponse, ShortStrayFrameDoesNotHideTheNextIdentifier) {
  SocketPairConn p;
  unsigned long a = p.sent_trans(), b = p.sent_trans();
  p.reply(std::string("\x02\x03"));
  p.reply(frame(1, "n=1"));
  // a is still waiting, so the stray bytes were not taken as its answer.
  EXPECT_EQ(K_CheckStatus(&p.conn, a), 1);
  EXPECT_EQ(K_CheckStatus(&p.conn, b), 2);
  EXPECT_STREQ(K_ResponseParam(&p.conn, b, "n"), "1");
  EXPECT_EQ(p.conn->inbuf_len, 0);
}

TEST(WireResponse, LostLinkThenNotConnected) {
  SocketPairConn p;
  unsigned long t = p.sent_trans();
  // Closing the server end makes the next monitor step see a disconnect.
  close(p.server);
  p.server = -1;
  // The monitor returns 0, closes the client descriptor (fd -1) and marks the pending transaction
  // -1.
  EXPECT_EQ(K_Monitor_ex(&p.conn, 1000), 0);
  EXPECT_STREQ(K_ConnectionError(&p.conn), "Unexpected disconnection from Korvane");
  EXPECT_EQ(p.conn->fd, -1);
  EXPECT_EQ(K_CheckStatus(&p.conn, t), -1);
  // Later steps on the same handle report "Not Connected" instead of the disconnect text.
  EXPECT_EQ(K_Monitor(&p.conn), 0);
  EXPECT_STREQ(K_ConnectionError(&p.conn), "Not Connected to Korvane");
}

TEST(WireTrace, IdleStepAppendsTwoLinesToAPrivateFile) {
  char tmpl[] = "/tmp/kclient-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // The trace file lives under $KORVANE_ROOT/tmp with the process id in its name, so the root is
  // pointed at a fresh folder.
  fs::create_directories(std::string(tmpl) + "/tmp");
  setenv("KORVANE_ROOT", tmpl, 1);
  std::string path = std::string(tmpl) + "/tmp/zodezaduva-" + std::to_string(getpid()) + ".log";
  {
    SocketPairConn p;
    K_SetLogging(&p.conn, 1);
    // One monitor step with nothing to send or read writes exactly two lines.
    K_Monitor(&p.conn);
  }
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "Looking to write\nLooking to read\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The trace file is created with mode 0600, readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted in its place is not followed.
  fs::remove(path);
  std::string victim = std::string(tmpl) + "/victim";
  std::ofstream(victim) << "keep";
  // After logging through the planted link, the target still holds "keep".
  fs::create_symlink(victim, path);
  {
    SocketPairConn p;
    K_SetLogging(&p.conn, 1);
    K_Monitor(&p.conn);
  }
  std::ifstream v(victim);
  std::string text;
  v >> text;
  EXPECT_EQ(text, "keep");

  // Nor does a FIFO planted there make the connection hang in open.
  fs::remove(path);
  // A FIFO with no reader would block a plain open for writing.
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  alarm(20);  // a hang ends the test instead of CI
  {
    SocketPairConn p;
    K_SetLogging(&p.conn, 1);
    K_Monitor(&p.conn);
  }
  alarm(0);
  // The FIFO is left in place, not replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(path));
  unsetenv("KORVANE_ROOT");
  fs::remove_all(tmpl);
}

TEST(WireTrace, DumpLineFormat) {
  FILE *f = tmpfile();
  const unsigned char bytes[] = {'A', 0x80};
  // Each byte gets its own line: the label, the byte count padded to five digits, the character or
  // a blank, then hex and decimal.
  K_output_buffer(f, "READ", bytes, 2);
  rewind(f);
  char line[128];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "READ: 00002 : A -- HEX : 0x41 DEC: 65\n");
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  // 0x80 prints as 0xffffff80 and -128, so the byte is taken as a signed char and widened to int.
  EXPECT_STREQ(line, "READ: 00002 :   -- HEX : 0xffffff80 DEC: -128\n");
  fclose(f);
}

TEST(WireHelpers, AtoUint64AndUnescape) {
  // Digits are read up to the first non-digit, here the full 64-bit maximum before 'x'. Null input
  // or a leading non-digit gives 0.
  EXPECT_EQ(K_atouint64("18446744073709551615x"), 18446744073709551615ull);
  EXPECT_EQ(K_atouint64(nullptr), 0u);
  EXPECT_EQ(K_atouint64("x1"), 0u);
  char s[] = "a\"\"b\"c";
  // Each doubled quote becomes one, and a single quote is left as it is.
  UnescapeQuotes(s);
  EXPECT_STREQ(s, "a\"b\"c");
}
