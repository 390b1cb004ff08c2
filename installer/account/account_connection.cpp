// Connection set-up, sending and waiting shared by the three queries.
#include "installer/account/account_connection.h"

#include <chrono>

#include "installer_account.h"
#include "platform/time_limits.h"

namespace korvane::account {

namespace {

constexpr long kTurnMicroseconds = 20000;

}  // namespace

AccountConnection::AccountConnection() { K_InitConn(&conn_); }

AccountConnection::~AccountConnection() {
  if (conn_) K_DestroyConn(&conn_);
}

std::string AccountConnection::error_text() {
  const char *e = conn_ ? K_ConnectionError(&conn_) : nullptr;
  return e ? e : "";
}

bool AccountConnection::open(const std::string &host, int port, std::string &err) {
  if (!conn_) {
    err = "Server Error: ";
    return false;
  }
  K_SetSSL(&conn_, host.c_str(), static_cast<unsigned short>(port));
  K_MaxConnTimeout(&conn_, time_limits().account_connect_seconds);
  // The account password travels on this link: the server must prove who it is.
  K_VerifySSLCert(&conn_, 1);
  // Non-blocking for every query: the blocking send waits without a limit, and
  // a silent server must not hang the installer.
  K_SetBlocking(&conn_, 0);
  i_setup_proxy(&conn_);
  if (K_Connect(&conn_)) return true;
  err = "Server Error: " + error_text();
  return false;
}

bool AccountConnection::send(const Keys &keys, std::string &err) {
  trans_ = K_TransNew(&conn_);
  if (trans_ == 0) {
    err = "Internal Error: unable to generate new transaction";
    return false;
  }
  for (const auto &[key, value] : keys) K_TransKeyVal(&conn_, trans_, key.c_str(), value.c_str());
  if (K_TransSend(&conn_, trans_)) return true;
  err = "Comm Error: " + error_text();
  return false;
}

bool AccountConnection::wait(const std::function<void()> &each_turn, std::string &err) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(time_limits().idle_seconds);
  while (K_CheckStatus(&conn_, trans_) == 1) {
    if (!K_Monitor(&conn_)) {
      err = "Comm Error: " + error_text();
      return false;
    }
    if (K_CheckStatus(&conn_, trans_) != 1) break;
    if (Clock::now() >= deadline) {
      K_Set_Conn_Error(&conn_, "no response from server");
      err = "Comm Error: " + error_text();
      return false;
    }
    if (each_turn) each_turn();
    K_uwait(kTurnMicroseconds);
  }
  return true;
}

bool AccountConnection::check_status(std::string &err) {
  if (K_ReturnStatus(&conn_, trans_) == 1) return true;
  const char *verbiage = K_TransactionText(&conn_, trans_);
  err = std::string("Permissions Error: ") + (verbiage ? verbiage : "");
  return false;
}

}  // namespace korvane::account
