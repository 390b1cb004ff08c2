// A test peer and a client connection to it, with a private folder for the
// test certificates.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "korvane_client.h"
#include "payment_peer.h"
#include "platform/time_limits.h"

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the buffer must be writable.
    char tmpl[] = "/tmp/kpeer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    pki_ = korvane::peer::make_test_pki(dir_);
    K_InitEngine(nullptr);
    // Saved because tests shorten the time limits; TearDown puts them back.
    saved_ = korvane::time_limits();
  }
  void TearDown() override {
    // The connection is destroyed before the peer is stopped.
    if (conn_) K_DestroyConn(&conn_);
    peer_.reset();
    korvane::time_limits() = saved_;
    K_DestroyEngine();
    std::filesystem::remove_all(dir_);
  }
  // Starts a peer with the chosen certificate and script, then makes a fresh connection record
  // aimed at it by address.
  void start(bool tls, korvane::peer::Script script = {}, bool self_signed = false) {
    korvane::peer::Options o;
    o.tls = tls;
    o.cert_file = self_signed ? pki_.self_cert_file : pki_.cert_file;
    o.key_file = self_signed ? pki_.self_key_file : pki_.key_file;
    o.script = std::move(script);
    peer_ = std::make_unique<korvane::peer::PaymentPeer>(std::move(o));
    K_InitConn(&conn_);
    if (tls) K_SetSSL(&conn_, "127.0.0.1", peer_->port());
    else K_SetIP(&conn_, "127.0.0.1", peer_->port());
  }
  // Sends and waits up to two seconds for the answer.
  bool round_trip(unsigned long t) {
    if (!K_TransSend(&conn_, t)) return false;
    // Status 1 means still waiting; the loop polls at most 100 times at 20000 each and stops early
    // if the monitor call fails.
    for (int i = 0; i < 100 && K_CheckStatus(&conn_, t) == 1; ++i)
      if (!K_Monitor_ex(&conn_, 20000)) return false;
    return K_CheckStatus(&conn_, t) == 2;
  }
  // A null error is turned into an empty string so that tests can compare it directly.
  std::string error() { return K_ConnectionError(&conn_) ? K_ConnectionError(&conn_) : ""; }

  std::string dir_;
  korvane::peer::TestPki pki_;
  std::unique_ptr<korvane::peer::PaymentPeer> peer_;
  K_CONN conn_ = nullptr;
  korvane::TimeLimits saved_;
};
