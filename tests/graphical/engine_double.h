// The engine functions the graphical module binds by name, played by the
// test: each call is recorded, each answer is set by the test.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i_globals.h"
#include "i_license_list.h"

struct StoredProxy {
  int type = 0;
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string localnets;
};

struct EngineDouble {
  // Dispatcher calls as (action, row), and what runs inside each call.
  std::vector<std::pair<int, int>> actions;
  std::function<void(int action, int row)> on_action;

  std::vector<std::string> log;  // i_debuglog lines

  bool credentials_stored = false;
  std::string stored_user, stored_password;

  bool proxy_readable = true;
  bool proxy_writable = true;
  StoredProxy proxy;
  std::vector<StoredProxy> proxy_writes;

  // What i_read_file answers: the text of each path named here; any other
  // path fails with `read_error`, as the engine's read of a device does.
  std::map<std::string, std::string> files;
  std::string read_error = "not a regular file";
  std::vector<std::string> reads;  // the paths read, in order

  // Row statuses by index; rows past the end answer 4 (not installed).
  std::vector<int> statuses;

  i_globals_t globals{};

  // Back to the start, freeing the globals' texts.
  void reset();
};

EngineDouble &engine();
