// One account-server transaction on its own verified TLS connection, destroyed
// with the object on every path.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "korvane_client.h"

namespace korvane::account {

using Keys = std::vector<std::pair<std::string, std::string>>;

class AccountConnection {
 public:
  AccountConnection();
  ~AccountConnection();
  AccountConnection(const AccountConnection &) = delete;
  AccountConnection &operator=(const AccountConnection &) = delete;

  // Set-up and connect: "Server Error: %s".
  bool open(const std::string &host, int port, std::string &err);
  // New transaction, the keys in order, send: "Internal Error: ..." or
  // "Comm Error: %s".
  bool send(const Keys &keys, std::string &err);
  // Waits for the answer, calling `each_turn` on every 20 ms turn; a lost
  // link or a server silent past the idle limit: "Comm Error: %s".
  bool wait(const std::function<void()> &each_turn, std::string &err);
  // Any status but success: "Permissions Error: %s" with the verbiage.
  bool check_status(std::string &err);

  K_CONN *conn() { return &conn_; }
  unsigned long trans() const { return trans_; }

 private:
  std::string error_text();

  K_CONN conn_ = nullptr;
  unsigned long trans_ = 0;
};

}  // namespace korvane::account
