// The client library against the payment-server test peer over TCP and TLS.
#include <chrono>
#include <thread>

#include "peer_fixture.h"

using korvane::peer::Script;

TEST_F(PeerTest, TcpTransactionBytesArriveAsSent) {
  Script s;
  s.respond = [](const korvane::peer::Request &r) {
    std::string v;
    // Doubles each double quote in the first request value, so a value 4111, "x" goes back inside
    // the quoted verbiage as 4111, ""x"" and the client must undo the doubling to get the text
    // checked below.
    for (char ch : r.pairs.at(0).second) v += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return "code=AUTH\r\nverbiage=\"ok, " + v + "\"\r\n";
  };
  start(false, s);
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  unsigned long t = K_TransNew(&conn_);
  K_TransKeyVal(&conn_, t, "account", "4111, \"x\"");
  K_TransKeyVal(&conn_, t, "empty", "");
  ASSERT_TRUE(round_trip(t));
  // A code of AUTH maps to 2, the same number the results tests expect for it.
  EXPECT_EQ(K_ReturnCode(&conn_, t), 2);
  EXPECT_STREQ(K_TransactionText(&conn_, t), "ok, 4111, \"x\"");
  auto got = peer_->received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ping);
  EXPECT_EQ(got[0].id_text, "0");
  EXPECT_EQ(got[1].id_text, "1");  // the PING took 0
  // A value holding a comma or a quote is sent wrapped in quotes with its quotes doubled, while an
  // empty value goes out bare with nothing after the equals sign.
  EXPECT_EQ(got[1].body, "account=\"4111, \"\"x\"\"\"\r\nempty=\r\n");
  EXPECT_EQ(K_TransInQueue(&conn_), 1);  // the PING was deleted
}

TEST_F(PeerTest, TlsWithCertificateRules) {
  // The peer presents its self-signed certificate here, not one issued by the test CA.
  start(true, {}, true);  // self-signed
  ASSERT_EQ(K_Connect(&conn_), 1) << error();  // checking off by default
  unsigned long t = K_TransNew(&conn_);
  K_TransKeyVal(&conn_, t, "k", "v");
  ASSERT_TRUE(round_trip(t));
  // Destroying and initialising again gives a fresh record, so no setting from the first
  // connection carries into the checked one.
  K_DestroyConn(&conn_);

  K_InitConn(&conn_);
  K_SetSSL(&conn_, "127.0.0.1", peer_->port());
  // With checking on, the self-signed certificate cannot chain to the test CA, so the handshake
  // must be refused.
  K_SetSSL_CAfile(&conn_, pki_.ca_file.c_str());
  K_VerifySSLCert(&conn_, 1);
  EXPECT_EQ(K_Connect(&conn_), 0);
  EXPECT_EQ(error(), "SSL Certificate verification failed");
  // A refused certificate leaves neither a socket nor a TLS session behind on the record.
  EXPECT_EQ(conn_->fd, -1);
  EXPECT_EQ(conn_->ssl, nullptr);
}

TEST_F(PeerTest, TlsVerifiedByTestCaWithHostName) {
  start(true);
  // The peer is named as localhost rather than by address, and with that name the certificate
  // issued by the test CA is expected to pass checking.
  K_SetSSL(&conn_, "localhost", peer_->port());
  K_SetSSL_CAfile(&conn_, pki_.ca_file.c_str());
  K_VerifySSLCert(&conn_, 1);
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  EXPECT_NE(conn_->peer_cert, nullptr);
  // Many answers in a row over TLS, split byte by byte and merged in pairs.
  Script s;
  // The peer writes each answer one byte at a time, so the client must rebuild a frame from many
  // reads.
  s.split_frames = true;
  peer_->set_script(s);
  unsigned long a = K_TransNew(&conn_);
  ASSERT_TRUE(round_trip(a));
  s.split_frames = false;
  // The peer now holds one answer back and writes two frames in a single write, so one read
  // carries both.
  s.merge_frames = true;
  peer_->set_script(s);
  unsigned long b = K_TransNew(&conn_), c = K_TransNew(&conn_);
  // b goes out without waiting; its answer arrives together with c's, so b is already answered
  // once c's round trip ends.
  K_TransSend(&conn_, b);
  ASSERT_TRUE(round_trip(c));
  EXPECT_EQ(K_CheckStatus(&conn_, b), 2);
}

TEST_F(PeerTest, TlsEmptyCaPathUsesSystemStoreWhenChecking) {
  start(true);
  K_SetSSL(&conn_, "localhost", peer_->port());
  // An empty CA file makes the client fall back to the default verification store.
  K_SetSSL_CAfile(&conn_, "");
  K_VerifySSLCert(&conn_, 1);
  // OpenSSL reads SSL_CERT_FILE for its default store, which points that store at the test CA for
  // this connect only.
  setenv("SSL_CERT_FILE", pki_.ca_file.c_str(), 1);
  EXPECT_EQ(K_Connect(&conn_), 1) << error();
  // Removed again so that later tests in the same process keep the normal default store.
  unsetenv("SSL_CERT_FILE");
}

TEST_F(PeerTest, TlsHandshakeThatNeverCompletes) {
  Script s;
  s.stall_tls_handshake = true;
  start(true, s);
  // Shortens each handshake wait; the fixture restores the saved limits in TearDown.
  korvane::time_limits().tls_handshake_ms = 100;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(K_Connect(&conn_), 0);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(error(), "SSL Negotiation Failed");
  // The client makes six connection attempts before giving up, and the peer counts each one.
  EXPECT_EQ(peer_->connections(), 6);
  EXPECT_GE(ms, 1200);  // six handshakes of 100 ms and six waits of 100 ms
  EXPECT_EQ(conn_->fd, -1);
}

// Covers three PING cases: no answer at all, the PING check switched off, and an answer that is
// late but within the limit.
TEST_F(PeerTest, PingMissingLateOrSkipped) {
  Script s;
  s.ping = Script::Ping::Never;
  start(false, s);
  // A one-second PING limit keeps this test short; the six-second default is measured in its own
  // test.
  korvane::time_limits().ping_seconds = 1;
  EXPECT_EQ(K_Connect(&conn_), 0);
  EXPECT_EQ(error(),
            "Korvane did not respond to a PING request. Ensure proper port number and TALQ v2.1 or greater.");
  EXPECT_EQ(conn_->connected, 0);
  // On failure the PING transaction is removed and nothing stays queued.
  EXPECT_EQ(conn_->queue, nullptr);

  // With the PING check off, connect succeeds even though the peer never answers a PING.
  K_VerifyConnection(&conn_, 0);
  EXPECT_EQ(K_Connect(&conn_), 1);

  s.ping = Script::Ping::Late;
  // 300 ms late is well inside the two-second limit set below, so this connect must succeed.
  s.ping_delay_ms = 300;
  peer_->set_script(s);
  K_VerifyConnection(&conn_, 1);
  korvane::time_limits().ping_seconds = 2;
  EXPECT_EQ(K_Connect(&conn_), 1) << error();  // reconnect on the same record
}

TEST_F(PeerTest, PeerClosingMidRequestThenReconnect) {
  Script s;
  s.close_mid_request = true;
  start(true, s);
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  // Blocking mode makes K_TransSend wait for the answer, so it reports the peer closing in the
  // middle of the request.
  K_SetBlocking(&conn_, 1);
  unsigned long t = K_TransNew(&conn_);
  EXPECT_EQ(K_TransSend(&conn_, t), 0);
  EXPECT_EQ(error(), "Unexpected disconnection from Korvane");
  // A transaction lost to the disconnection reports -1 rather than staying pending.
  EXPECT_EQ(K_CheckStatus(&conn_, t), -1);
  // An empty script returns the peer to normal answers, and the same record then connects again.
  peer_->set_script({});
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  EXPECT_TRUE(round_trip(K_TransNew(&conn_)));
}

TEST_F(PeerTest, JunkAndUnknownFramesDoNotHoldTheQueue) {
  Script s;
  // Junk bytes, a frame lacking its separator and an answer with an id the client never sent all
  // reach the client before the real answers.
  s.junk_before = "garbage";
  s.frame_without_fs = true;
  s.unknown_id = true;
  start(false, s);
  ASSERT_EQ(K_Connect(&conn_), 1) << error();
  // All three transactions must still be answered, so bad frames are dropped without blocking the
  // queue.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(round_trip(K_TransNew(&conn_)));
}

TEST_F(PeerTest, ConnectErrorsAndSetters) {
  start(false);
  K_CONN fresh = nullptr;
  K_InitConn(&fresh);
  // A record with no TCP, TLS or proxy method set refuses to connect.
  EXPECT_EQ(K_Connect(&fresh), 0);
  EXPECT_STREQ(K_ConnectionError(&fresh), "Must set connectivity method before calling K_Connect");
  std::string longhost(250, 'h');
  // A 250-character host is rejected and the method stays unset (-1).
  EXPECT_EQ(K_SetIP(&fresh, longhost.c_str(), 1), 0);
  EXPECT_EQ(fresh->method, -1);
  // Port 0 is rejected, yet the host is already stored, as the next check shows.
  EXPECT_EQ(K_SetIP(&fresh, "example", 0), 0);
  EXPECT_STREQ(fresh->host, "example");
  EXPECT_EQ(fresh->method, -1);
  EXPECT_EQ(K_SetSSL(&fresh, "", 1), 0);
  EXPECT_STREQ(K_ConnectionError(&fresh), "Invalid Host Name");
  EXPECT_EQ(K_SetSSL(&fresh, "h", 0), 0);
  EXPECT_STREQ(K_ConnectionError(&fresh), "Invalid Port Number");
  // The proxy type name socksv5 is accepted and stored as type 2.
  EXPECT_EQ(K_SetProxyHost(&fresh, "127.0.0.1", 3128, "socksv5"), 1);
  EXPECT_EQ(fresh->proxy.type, 2);
  // An unknown or null type name is rejected and leaves the earlier type in place.
  EXPECT_EQ(K_SetProxyHost(&fresh, "127.0.0.1", 3128, "ftp"), 0);
  EXPECT_EQ(K_SetProxyHost(&fresh, "127.0.0.1", 3128, nullptr), 0);
  EXPECT_EQ(fresh->proxy.type, 2);
  K_DestroyConn(&fresh);
  // K_DestroyConn sets the caller's handle to null.
  EXPECT_EQ(fresh, nullptr);

  // A port with nothing listening: the connect fails with the system's text.
  K_InitConn(&fresh);
  int port = peer_->port();
  // The port is saved and the peer stopped, so nothing listens on it any more.
  peer_.reset();
  K_SetIP(&fresh, "localhost", static_cast<unsigned short>(port));
  EXPECT_EQ(K_Connect(&fresh), 0);
  // rfind with position 0 tests for a prefix, since the rest is the system's error text.
  EXPECT_EQ(std::string(K_ConnectionError(&fresh)).rfind("IP Connection failed: ", 0), 0u);
  K_DestroyConn(&fresh);
}

TEST_F(PeerTest, DestroyReleasesQueuedTransactions) {
  start(false);
  ASSERT_EQ(K_Connect(&conn_), 1);
  // Five transactions are sent and a sixth stays unsent, so destroy must release both kinds.
  for (int i = 0; i < 5; ++i) K_TransSend(&conn_, K_TransNew(&conn_));
  K_TransNew(&conn_);
  K_DestroyConn(&conn_);  // ASan reports anything left behind
  EXPECT_EQ(conn_, nullptr);
}

TEST(Engine, CaPathAndUseCount) {
  // A CA path set once stays in place: the second call only raises the use count.
  K_InitEngine("/a.pem");
  K_InitEngine("/b.pem");
  EXPECT_STREQ(K_CaFilePath, "/a.pem");
  K_DestroyEngine();
  K_DestroyEngine();
  EXPECT_EQ(K_Initialization_Count, 0);
  // Once the count is back to zero the path is cleared, so a later call may set a new one.
  EXPECT_STREQ(K_CaFilePath, "");
  // A null path does not set one, so the following call's /b.pem is taken.
  K_InitEngine(nullptr);
  K_InitEngine("/b.pem");
  EXPECT_STREQ(K_CaFilePath, "/b.pem");
  K_CONN c = nullptr;
  K_InitConn(&c);
  // A new connection copies the engine's CA path.
  EXPECT_STREQ(c->ca_file, "/b.pem");
  K_DestroyConn(&c);
  K_DestroyEngine();
  K_DestroyEngine();
  K_DestroyEngine();  // below zero stays zero
  EXPECT_EQ(K_Initialization_Count, 0);
}

namespace {
int g_inits, g_locks, g_unlocks, g_destroys;
// Returns the running call count as a pointer, so each handle is distinct and not null.
void *fake_init() { return reinterpret_cast<void *>(static_cast<intptr_t>(++g_inits)); }
void fake_lock(void *) { ++g_locks; }
void fake_unlock(void *) { ++g_unlocks; }
void fake_destroy(void *) { ++g_destroys; }
}  // namespace

TEST(Engine, LockContract) {
  K_InitEngine(nullptr);
  K_CONN c = nullptr;
  K_InitConn(&c);
  EXPECT_EQ(K_EnableThreadSafety(&c), 0);  // callbacks missing
  K_Register_mutexinit(&c, fake_init);
  K_Register_mutexlock(&c, fake_lock);
  K_Register_mutexunlock(&c, fake_unlock);
  K_Register_mutexdestroy(&c, fake_destroy);
  EXPECT_EQ(K_EnableThreadSafety(&c), 1);
  ASSERT_GE(K_NUM_SSL_LOCKS, 1);
  // One mutex is created for the connection and one for each SSL lock.
  EXPECT_EQ(g_inits, 1 + K_NUM_SSL_LOCKS);
  int locks = g_locks;
  // Mode 1 locks and mode 2 unlocks lock 0; an index equal to K_NUM_SSL_LOCKS is past the end and
  // is ignored.
  K_SSL_locking_callback(1, 0, __FILE__, __LINE__);
  K_SSL_locking_callback(2, 0, __FILE__, __LINE__);
  K_SSL_locking_callback(1, K_NUM_SSL_LOCKS, __FILE__, __LINE__);  // out of range: nothing
  EXPECT_EQ(g_locks, locks + 1);
  EXPECT_EQ(g_unlocks, 1);
  // The connection mutex is held around queue work, balanced.
  unsigned long t = K_TransNew(&c);
  K_DeleteTrans(&c, t);
  // Besides the single SSL lock, every lock taken around TransNew and DeleteTrans is matched by an
  // unlock.
  EXPECT_EQ(g_locks - locks - 1, g_unlocks - 1);
  EXPECT_GT(g_unlocks, 1);
  K_DestroyConn(&c);
  // Destroying the connection destroys its own mutex once.
  EXPECT_EQ(g_destroys, 1);
  K_DestroyEngine();
  EXPECT_EQ(g_destroys, 1 + 1);
  // Engine teardown clears the lock array and the locking style.
  EXPECT_EQ(K_SSL_LOCKS, nullptr);
  EXPECT_EQ(K_SSLLOCK_STYLE, 0);
}

TEST_F(PeerTest, CertificateFingerprint) {
  char *hash = K_SSLCert_gen_hash(pki_.cert_file.c_str());
  ASSERT_NE(hash, nullptr);
  std::string h = hash;
  // The fingerprint is returned in malloc'd memory that the caller frees.
  free(hash);
  // 59 characters are 20 pairs of hex digits joined by 19 colons (40 + 19).
  ASSERT_EQ(h.size(), 59u);
  for (size_t i = 0; i < h.size(); ++i) {
    // Positions 2, 5, 8 and so on, where i % 3 == 2, hold colons; all the others are lowercase hex
    // digits.
    if (i % 3 == 2) EXPECT_EQ(h[i], ':');
    else EXPECT_TRUE(isxdigit(static_cast<unsigned char>(h[i])) && !isupper(static_cast<unsigned char>(h[i])));
  }
  // A key file is not a certificate, so it yields null just as a missing file does.
  EXPECT_EQ(K_SSLCert_gen_hash(pki_.key_file.c_str()), nullptr);
  EXPECT_EQ(K_SSLCert_gen_hash((dir_ + "/none").c_str()), nullptr);
}
