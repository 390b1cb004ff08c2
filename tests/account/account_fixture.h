// The payment-server test peer as the account server: TLS with a test CA that
// SSL_CERT_FILE names, reached as localhost through KORVANE_ACCOUNT_SERVER,
// and a fake user-interface table that records the status bar.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_ui.h"
#include "i_globals.h"
#include "korvane_client.h"
#include "payment_peer.h"
#include "platform/time_limits.h"

namespace korvane::test {

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    if (const char *old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::string old_;
  bool had_ = false;
};

// The stored proxy settings in the globals record for the scope.
class ScopedProxy {
 public:
  ScopedProxy(int type, const std::string &host, int port, const std::string &user = "",
              const std::string &password = "") {
    i_globals_t *g = i_global();
    g->proxy_type = type;
    g->proxy_host = strdup(host.c_str());
    g->proxy_port = static_cast<uint16_t>(port);
    g->proxy_username = user.empty() ? nullptr : strdup(user.c_str());
    g->proxy_password = password.empty() ? nullptr : strdup(password.c_str());
  }
  ~ScopedProxy() {
    i_globals_t *g = i_global();
    g->proxy_type = 0;
    for (char **p : {&g->proxy_host, &g->proxy_username, &g->proxy_password}) {
      free(*p);
      *p = nullptr;
    }
    g->proxy_port = 0;
  }
  ScopedProxy(const ScopedProxy &) = delete;
  ScopedProxy &operator=(const ScopedProxy &) = delete;
};

class AccountServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kaccount-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    pki_ = peer::make_test_pki(dir_);
    ca_env_ = std::make_unique<ScopedEnv>("SSL_CERT_FILE", pki_.ca_file);
    log_env_ = std::make_unique<ScopedEnv>("TEMP", dir_);
    K_InitEngine(nullptr);
    saved_limits_ = time_limits();
  }
  void TearDown() override {
    server_env_.reset();
    peer_.reset();
    time_limits() = saved_limits_;
    K_DestroyEngine();
    ca_env_.reset();
    log_env_.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  // Starts the account server with `script`; a self-signed certificate when asked.
  void start(peer::Script script = {}, bool self_signed = false) {
    server_env_.reset();
    peer::Options o;
    o.tls = true;
    o.cert_file = self_signed ? pki_.self_cert_file : pki_.cert_file;
    o.key_file = self_signed ? pki_.self_key_file : pki_.key_file;
    o.script = std::move(script);
    peer_ = std::make_unique<peer::PaymentPeer>(std::move(o));
    server_env_ = std::make_unique<ScopedEnv>("KORVANE_ACCOUNT_SERVER", address());
  }
  std::string address() const { return "localhost:" + std::to_string(port()); }
  int port() const { return peer_->port(); }

  // The requests that were not PINGs.
  std::vector<peer::Request> queries() const {
    std::vector<peer::Request> out;
    for (auto &r : peer_->received())
      if (!r.ping) out.push_back(r);
    return out;
  }

  std::string dir_;
  peer::TestPki pki_;
  std::unique_ptr<peer::PaymentPeer> peer_;
  std::unique_ptr<ScopedEnv> ca_env_, log_env_, server_env_;
  TimeLimits saved_limits_;
  FakeUi ui_;
  char err_[256] = "";
};

// A peer answer that always gives `body`.
inline peer::Script answering(std::string body) {
  peer::Script s;
  s.respond = [body](const peer::Request &) { return body; };
  return s;
}

}  // namespace korvane::test
